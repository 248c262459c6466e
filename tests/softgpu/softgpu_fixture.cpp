/*
 * Gives the tests a small rendering set-up whose results are easy to predict: native shader
 * functions, a colour target, a depth buffer and a single reusable command list. A test makes a
 * pipeline, calls open, records draws, calls closeAndExecute and reads pixels straight from the
 * texture memory. open and closeAndExecute must be paired, because one moves the target to
 * RENDER_TARGET and the other moves it back to the state the next open expects. Draws refer to
 * their buffers by address, so the fixture keeps the buffers alive.
 */
#include "softgpu_fixture.h"

#include <cstring>

#include "softgpu/memory/half.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace softgpu_test {

// The attribute numbers follow the order of inputSemantics in program(): POSITION is 0 and COLOR
// is 1. The position is passed on without any transform.
void colourVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources&,
                  softgpu::VertexOutput& output) {
  output.position = input.attributes[0];
  const core::Float4& c = input.attributes[1];
  output.varyings[0] = c.x;
  output.varyings[1] = c.y;
  output.varyings[2] = c.z;
  output.varyings[3] = c.w;
}

core::Float4 colourPixel(const softgpu::PixelInput& input, const softgpu::ShaderResources&) {
  return {input.varyings[0], input.varyings[1], input.varyings[2], input.varyings[3]};
}

namespace {

using softgpu::ShaderRegister;

// colourVertex over a block, so that a draw takes the fast form's block path (with the
// vertex fetch that serves it) while the straightforward form calls colourVertex.
void colourVertexBlock(const softgpu::VertexInput* inputs, std::size_t count,
                       const softgpu::ShaderResources& resources, softgpu::VertexOutput* outputs) {
  // Calling colourVertex for each element keeps the block path and the single path to the same
  // results.
  for (std::size_t k = 0; k < count; ++k) {
    colourVertex(inputs[k], resources, outputs[k]);
  }
}

// The first two colour components serve as uv. Texture 0 and sampler 0 are the registers listed
// for this program in registerTestPrograms.
core::Float4 texturePixel(const softgpu::PixelInput& input,
                          const softgpu::ShaderResources& resources) {
  return resources.sample(0, 0, input.varyings[0], input.varyings[1]);
}

// Reads texel (0, 0) whatever the pixel, so a draw comes out in one flat colour. Element 5 is the
// sixth descriptor counted from t0.
core::Float4 textureArrayPixel(const softgpu::PixelInput&,
                               const softgpu::ShaderResources& resources) {
  return softgpu::loadTexel(resources.texture(0, 5), 0, 0);
}

core::Float4 constantsPixel(const softgpu::PixelInput&, const softgpu::ShaderResources& resources) {
  return resources.constants<core::Float4>(0);
}

// Fills in what the test programs share. varyingCount must cover the four values colourVertex
// writes, and registers must list what the pixel function reads.
softgpu::RasterProgram program(const char* name, softgpu::PixelFunction pixel,
                               std::vector<ShaderRegister> registers) {
  softgpu::RasterProgram p;
  p.name = name;
  p.inputSemantics = {"POSITION", "COLOR"};
  p.varyingCount = 4;
  p.registers = std::move(registers);
  p.vertex = colourVertex;
  p.pixel = pixel;
  return p;
}

}  // namespace

void registerTestPrograms() {
  using softgpu::RegisterType;
  softgpu::registerRasterProgram(program("test_colour", colourPixel, {}));
  // Same stages as test_colour, plus the block function, under a name of its own so that a test
  // can choose either path.
  softgpu::RasterProgram block = program("test_colour_block", colourPixel, {});
  block.vertexBlock = colourVertexBlock;
  softgpu::registerRasterProgram(std::move(block));
  softgpu::registerRasterProgram(
      program("test_texture", texturePixel,
              {{RegisterType::SHADER_RESOURCE, 0}, {RegisterType::SAMPLER, 0}}));
  softgpu::registerRasterProgram(
      program("test_texture_array", textureArrayPixel, {{RegisterType::SHADER_RESOURCE, 0}}));
  softgpu::registerRasterProgram(
      program("test_constants", constantsPixel, {{RegisterType::CONSTANT_BUFFER, 0}}));
}

// The first line of the text names the native program, and the root signature goes into an
// attribute, so it must not contain a double quote. The HLSL bodies are minimal and do not mirror
// the native functions: PSMain returns 1 for any program.
CompiledPair compileTestProgram(const std::string& name, const std::string& rootSignature) {
  const std::string text = "// softgpu-program: " + name + "\n[RootSignature(\"" + rootSignature +
                           "\")]\nfloat4 VSMain(float4 p : POSITION) : SV_POSITION { return p; }\n"
                           "float4 PSMain() : SV_TARGET { return 1; }\n";
  const softgpu::ShaderCompiler compiler;
  const auto vertex = compiler.compile("test.hlsl", text, "VSMain", "vs_6_0");
  const auto pixel = compiler.compile("test.hlsl", text, "PSMain", "ps_6_0");
  // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
  // compile the pair is still returned, with a null pointer in it.
  EXPECT_TRUE(vertex.bytecode) << vertex.errors;
  EXPECT_TRUE(pixel.bytecode) << pixel.errors;
  return {vertex.bytecode, pixel.bytecode};
}

// Runs before each test, so the same program names are registered again and again within one
// process.
void SoftgpuFixture::SetUp() {
  registerTestPrograms();
  // The initial state must be the one that open transitions from.
  device.createCommittedResource(
      {}, softgpu::HeapFlags::NONE,
      softgpu::ResourceDesc::texture2D(softgpu::Format::R16G16B16A16_FLOAT, width, height,
                                       softgpu::ResourceFlags::ALLOW_RENDER_TARGET),
      softgpu::ResourceStates::PIXEL_SHADER_RESOURCE, nullptr, target);
  target->setName("test target");
  device.createCommittedResource(
      {}, softgpu::HeapFlags::NONE,
      softgpu::ResourceDesc::texture2D(softgpu::Format::D32_FLOAT, width, height,
                                       softgpu::ResourceFlags::ALLOW_DEPTH_STENCIL),
      softgpu::ResourceStates::DEPTH_WRITE, nullptr, depth);
  depth->setName("test depth");
  // Sets the depth to 1, the far end of the default range, by writing memory directly. The offset
  // i * 4 relies on rows lying back to back without padding.
  const float one = 1.0f;
  for (std::uint32_t i = 0; i < width * height; ++i) {
    std::memcpy(depth->memory().data() + i * 4, &one, 4);
  }
  // Each heap holds one descriptor, so its start handle is the view itself.
  device.createDescriptorHeap({softgpu::DescriptorHeapType::RTV, 1}, rtvHeap);
  device.createDescriptorHeap({softgpu::DescriptorHeapType::DSV, 1}, dsvHeap);
  device.createRenderTargetView(target.get(), nullptr, rtvHeap->cpuDescriptorHandleForHeapStart());
  device.createDepthStencilView(depth.get(), nullptr, dsvHeap->cpuDescriptorHandleForHeapStart());
  device.createCommandAllocator(softgpu::CommandListType::DIRECT, allocator);
  device.createCommandList(0, softgpu::CommandListType::DIRECT, *allocator, nullptr, list);
  list->setName("test list");
  // A new list is open for recording; it is closed here because open begins with a reset, which
  // needs a closed list.
  list->close();
}

// Colour is source * alpha + destination * (1 - alpha), given the usual adding operation: 1 at
// alpha 0.5 over 0.2 gives 0.6. The zero alpha factors make the stored alpha 0 whatever the
// source.
softgpu::BlendDesc SoftgpuFixture::overBlend() const {
  softgpu::BlendDesc blend;
  auto& rt = blend.renderTarget[0];
  rt.blendEnable = true;
  rt.srcBlend = softgpu::Blend::SRC_ALPHA;
  rt.destBlend = softgpu::Blend::INV_SRC_ALPHA;
  rt.srcBlendAlpha = softgpu::Blend::ZERO;
  rt.destBlendAlpha = softgpu::Blend::ZERO;
  return blend;
}

// Changes the comparison alone; the other depth and stencil settings keep the defaults of
// DepthStencilDesc.
softgpu::DepthStencilDesc SoftgpuFixture::depthTest(softgpu::ComparisonFunc function) const {
  softgpu::DepthStencilDesc desc;
  desc.depthFunc = function;
  return desc;
}

std::shared_ptr<softgpu::PipelineState> SoftgpuFixture::makePipeline(
    const std::string& program, const std::string& rootSignature, const softgpu::BlendDesc& blend,
    const softgpu::DepthStencilDesc& depthStencil) {
  const CompiledPair code = compileTestProgram(program, rootSignature);
  // The offsets match ColourVertex: four floats of position take 16 bytes, so the colour starts at
  // 16. Being static, the array outlives this call.
  static constexpr softgpu::InputElementDesc layout[] = {
      {"POSITION", 0, softgpu::Format::R32G32B32A32_FLOAT, 0, 0},
      {"COLOR", 0, softgpu::Format::R32G32B32A32_FLOAT, 0, 16},
  };
  softgpu::GraphicsPipelineStateDesc desc;
  // The root signature is taken from the vertex stage because the attribute in the compiled text
  // stands before VSMain.
  device.createRootSignature(code.vertex->rootSignature, desc.rootSignature);
  desc.VS = code.vertex;
  desc.PS = code.pixel;
  desc.blendState = blend;
  // Without culling, tests may list triangle corners in either winding.
  desc.rasterizerState.cullMode = softgpu::CullMode::NONE;
  desc.depthStencilState = depthStencil;
  desc.inputLayout = {layout, 2};
  // These formats must match the textures made in SetUp.
  desc.rtvFormats[0] = softgpu::Format::R16G16B16A16_FLOAT;
  desc.dsvFormat = softgpu::Format::D32_FLOAT;
  std::shared_ptr<softgpu::PipelineState> pipeline;
  EXPECT_EQ(device.createGraphicsPipelineState(desc, pipeline), softgpu::S_OK);
  return pipeline;
}

// Copies the bytes, so the caller's data may go away as soon as this returns.
std::shared_ptr<softgpu::Resource> SoftgpuFixture::makeUploadBuffer(const void* bytes,
                                                                    std::size_t size) {
  softgpu::HeapProperties upload;
  upload.type = softgpu::HeapType::UPLOAD;
  std::shared_ptr<softgpu::Resource> buffer;
  device.createCommittedResource(upload, softgpu::HeapFlags::NONE,
                                 softgpu::ResourceDesc::buffer(size),
                                 softgpu::ResourceStates::GENERIC_READ, nullptr, buffer);
  void* mapped = nullptr;
  buffer->map(0, nullptr, &mapped);
  std::memcpy(mapped, bytes, size);
  buffer->unmap(0, nullptr);
  // A recorded draw holds the buffer's address, not ownership, so the buffer must last until the
  // list has run. It is kept until the fixture is destroyed.
  keepAlive.push_back(buffer);
  return buffer;
}

// The depth range scales what is stored: with 0.5 to 1, a depth of 0.5 becomes 0.75.
softgpu::Viewport SoftgpuFixture::fullViewport(float minDepth, float maxDepth) const {
  return {0, 0, static_cast<float>(width), static_cast<float>(height), minDepth, maxDepth};
}

void SoftgpuFixture::open(softgpu::PipelineState& pipeline, const softgpu::Viewport& viewport) {
  currentPipeline = nullptr;
  // Passing the pipeline to the reset makes it current, so no separate call to set it is needed.
  list->reset(*allocator, &pipeline);
  const auto barrier = softgpu::ResourceBarrier::makeTransition(
      target.get(), softgpu::ResourceStates::PIXEL_SHADER_RESOURCE,
      softgpu::ResourceStates::RENDER_TARGET);
  list->resourceBarrier({&barrier, 1});
  const auto rtv = rtvHeap->cpuDescriptorHandleForHeapStart();
  const auto dsv = dsvHeap->cpuDescriptorHandleForHeapStart();
  list->omSetRenderTargets(1, &rtv, false, &dsv);
  // Root arguments are read against this signature, so a test must bind its constants and tables
  // after open.
  list->setGraphicsRootSignature(pipeline.desc().rootSignature.get());
  list->rsSetViewports({&viewport, 1});
  // The scissor covers the whole target, even when the viewport passed in is smaller.
  const softgpu::Rect scissor{0, 0, static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(height)};
  list->rsSetScissorRects({&scissor, 1});
}

// Vertices are taken three at a time without indices, so the count should be a multiple of three.
// At 32 bytes a vertex, one triangle fills 96 bytes.
void SoftgpuFixture::drawTriangles(const std::vector<ColourVertex>& vertices) {
  const auto size = vertices.size() * sizeof(ColourVertex);
  const auto buffer = makeUploadBuffer(vertices.data(), size);
  const softgpu::VertexBufferView view{buffer->gpuVirtualAddress(),
                                       static_cast<std::uint32_t>(size), sizeof(ColourVertex)};
  list->iaSetPrimitiveTopology(softgpu::PrimitiveTopology::TRIANGLELIST);
  list->iaSetVertexBuffers(0, {&view, 1});
  list->drawInstanced(static_cast<std::uint32_t>(vertices.size()), 1, 0, 0);
}

// With baseVertex 3, the indices 0, 1, 2 fetch vertices 3, 4, 5.
void SoftgpuFixture::drawIndexedTriangles(const std::vector<ColourVertex>& vertices,
                                          const std::vector<std::uint32_t>& indices,
                                          std::int32_t baseVertex) {
  const auto vertexSize = vertices.size() * sizeof(ColourVertex);
  const auto vertexBuffer = makeUploadBuffer(vertices.data(), vertexSize);
  const auto indexSize = indices.size() * sizeof(std::uint32_t);
  const auto indexBuffer = makeUploadBuffer(indices.data(), indexSize);
  const softgpu::VertexBufferView vertexView{vertexBuffer->gpuVirtualAddress(),
                                             static_cast<std::uint32_t>(vertexSize),
                                             sizeof(ColourVertex)};
  // The format must match the 32-bit element type of the indices vector.
  const softgpu::IndexBufferView indexView{indexBuffer->gpuVirtualAddress(),
                                           static_cast<std::uint32_t>(indexSize),
                                           softgpu::Format::R32_UINT};
  list->iaSetPrimitiveTopology(softgpu::PrimitiveTopology::TRIANGLELIST);
  list->iaSetVertexBuffers(0, {&vertexView, 1});
  list->iaSetIndexBuffer(&indexView);
  list->drawIndexedInstanced(static_cast<std::uint32_t>(indices.size()), 1, 0, baseVertex, 0);
}

// The barrier has to be recorded before close, since a closed list takes no more commands.
void SoftgpuFixture::closeAndExecute() {
  const auto barrier =
      softgpu::ResourceBarrier::makeTransition(target.get(), softgpu::ResourceStates::RENDER_TARGET,
                                               softgpu::ResourceStates::PIXEL_SHADER_RESOURCE);
  list->resourceBarrier({&barrier, 1});
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  queue.executeCommandLists(lists);
}

// A pixel is four 16-bit halves, 8 bytes, so (3, 2) lies at 2 * rowPitch + 24. x and y are not
// checked and must lie inside the target.
core::Float4 SoftgpuFixture::colourAt(std::uint32_t x, std::uint32_t y) const {
  std::uint16_t halves[4];
  std::memcpy(halves, target->memory().data() + y * target->rowPitch() + x * 8, 8);
  return {softgpu::halfToFloat(halves[0]), softgpu::halfToFloat(halves[1]),
          softgpu::halfToFloat(halves[2]), softgpu::halfToFloat(halves[3])};
}

// A depth value takes 4 bytes, so x = 3 lies 12 bytes into its row. The coordinates must be inside
// the buffer here too.
float SoftgpuFixture::depthAt(std::uint32_t x, std::uint32_t y) const {
  float value = 0;
  std::memcpy(&value, depth->memory().data() + y * depth->rowPitch() + x * 4, 4);
  return value;
}

// Writes the texture memory directly, so no open list is needed and the resource state does not
// change. The components go in the order colourAt reads them.
void SoftgpuFixture::clearColour(const core::Float4& colour) {
  const float values[4] = {colour.x, colour.y, colour.z, colour.w};
  std::uint16_t halves[4];
  for (int i = 0; i < 4; ++i) {
    halves[i] = softgpu::floatToHalf(values[i]);
  }
  // Counts pixels across row ends, which needs rows without padding: at width 8, i = 9 is byte 72,
  // the pixel (1, 1).
  for (std::uint32_t i = 0; i < width * height; ++i) {
    std::memcpy(target->memory().data() + i * 8, halves, 8);
  }
}

}  // namespace softgpu_test
