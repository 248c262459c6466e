/*
 * Compiles shaders into a pipeline and records draws with it on one command list per pass. The
 * order is compileShader for the vertex and pixel programs, buildPipeline, setFullViewport, and
 * then for each use an open function, clears and draws, and endPass. The open function stores its
 * barrier in the pass and endPass reverses that same barrier, so each open needs one endPass
 * before the list is submitted. The list records into the allocator of the current frameIndex,
 * which is reset separately by resetFrameAllocator.
 */
#include "gpu/screen_pass.h"

#include "gpu/pipeline_settings.h"

namespace gpu {
namespace {

// In the order of ShaderKind, whose values index the table.
constexpr std::array<std::string_view, 5> profiles{"vs_6_0", "ps_6_0", "gs_6_0", "ds_6_0",
                                                   "hs_6_0"};

// Depth 1.0 is the far end of the range, so with the LESS_EQUAL test the first surface drawn at a
// pixel passes.
void depthClear(softgpu::CommandList& list, softgpu::DescriptorHeap& dsvHeap) {
  list.clearDepthStencilView(dsvHeap.cpuDescriptorHandleForHeapStart(), softgpu::ClearFlags::DEPTH,
                             1.0f, 0);
}

// The list must be closed when this runs: buildPipeline closes it after creation and endPass after
// each recording.
softgpu::CommandList& resetList(const GpuContext& gpu, ScreenPass& pass) {
  pass.commandList->reset(*gpu.commandAllocators[gpu.frameIndex], pass.pipelineState.get());
  return *pass.commandList;
}

}  // namespace

std::string_view shaderProfile(int kind) {
  return kind >= 0 && kind < static_cast<int>(profiles.size())
             ? profiles[static_cast<std::size_t>(kind)]
             : std::string_view("unbdefined");
}

void compileShader(const GpuContext& gpu, ScreenPass& pass, ShaderKind kind, std::string_view text,
                   std::string_view entryPoint) {
  const int slot = static_cast<int>(kind);
  const softgpu::CompileResult result =
      gpu.shaderCompiler->compile(pass.name, text, entryPoint, shaderProfile(slot));
  // The slot is tested before it indexes code; on a throw, a program stored earlier for this kind
  // stays.
  if (!result.bytecode || slot < 0 || slot >= static_cast<int>(pass.code.size())) {
    throw ShaderCompileError("cannot compile " + std::string(entryPoint) + " of " + pass.name +
                             ": " + result.errors);
  }
  pass.code[static_cast<std::size_t>(slot)] = result.bytecode;
}

void buildPipeline(const GpuContext& gpu, ScreenPass& pass,
                   std::span<const softgpu::InputElementDesc> elements,
                   const softgpu::BlendDesc& blend, const softgpu::RasterizerDesc& rasterizer) {
  const auto& vertex = pass.code[static_cast<int>(ShaderKind::VERTEX)];
  const auto& pixel = pass.code[static_cast<int>(ShaderKind::PIXEL)];
  if (!vertex || !pixel) {
    throw ShaderCompileError("cannot build the pipeline of " + pass.name +
                             ": its vertex and pixel programs are not compiled");
  }
  // The signature is read from the vertex bytecode, so the HLSL must declare it for the vertex
  // program.
  gpu.device->createRootSignature(vertex->rootSignature, pass.rootSignature);
  pass.rootSignature->setName(pass.name + " root signature");

  softgpu::GraphicsPipelineStateDesc desc;
  desc.rootSignature = pass.rootSignature;
  desc.VS = vertex;
  desc.PS = pixel;
  // Stages that were not compiled are null here, which leaves them out of the pipeline.
  desc.GS = pass.code[static_cast<int>(ShaderKind::GEOMETRY)];
  desc.DS = pass.code[static_cast<int>(ShaderKind::DOMAIN)];
  desc.HS = pass.code[static_cast<int>(ShaderKind::HULL)];
  desc.blendState = blend;
  desc.rasterizerState = rasterizer;
  desc.depthStencilState = defaultDepthStencilDesc();
  desc.inputLayout = {elements.data(), static_cast<std::uint32_t>(elements.size())};
  desc.primitiveTopologyType = softgpu::PrimitiveTopologyType::TRIANGLE;
  desc.numRenderTargets = 1;
  // These formats must match the targets bound later; the context's swap chain and depth buffers
  // use the same two.
  desc.rtvFormats[0] = softgpu::Format::R16G16B16A16_FLOAT;
  desc.dsvFormat = softgpu::Format::D32_FLOAT;
  if (gpu.device->createGraphicsPipelineState(desc, pass.pipelineState) != softgpu::S_OK) {
    throw ShaderCompileError("cannot build the pipeline of " + pass.name);
  }
  pass.pipelineState->setName(pass.name);

  gpu.device->createCommandList(0, softgpu::CommandListType::DIRECT,
                                *gpu.commandAllocators[gpu.frameIndex], pass.pipelineState.get(),
                                pass.commandList);
  pass.commandList->setName(pass.name);
  // Direct3D 12 creates a list open for recording; closing it lets the first open function reset
  // it.
  pass.commandList->close();
}

// A new pass has an empty viewport and scissor, so this must run before the first recording, and
// again if the render size changes.
void setFullViewport(const GpuContext& gpu, ScreenPass& pass, float minDepth, float maxDepth) {
  const core::RenderSize size = gpu.renderSize;
  pass.viewport = {
      0.0f,     0.0f,    static_cast<float>(size.width), static_cast<float>(size.height),
      minDepth, maxDepth};
  pass.scissor = {0, 0, size.width, size.height};
}

softgpu::CommandList& openOnTarget(const GpuContext& gpu, ScreenPass& pass,
                                   const RenderTexture& target) {
  softgpu::CommandList& list = resetList(gpu, pass);
  // The texture must be in shaderResourceStates when the list runs; endPass returns it there,
  // ready for a later pass to sample.
  pass.barrier = softgpu::ResourceBarrier::makeTransition(target.color.get(), shaderResourceStates,
                                                          softgpu::ResourceStates::RENDER_TARGET);
  list.resourceBarrier({&pass.barrier, 1});
  list.rsSetScissorRects({&target.scissor, 1});
  const auto dsv = target.dsvHeap->cpuDescriptorHandleForHeapStart();
  list.omSetRenderTargets(1, &target.rtvHandle, false, &dsv);
  list.setGraphicsRootSignature(pass.rootSignature.get());
  list.rsSetViewports({&pass.viewport, 1});
  return list;
}

softgpu::CommandList& openOnBackBuffer(const GpuContext& gpu, ScreenPass& pass) {
  softgpu::CommandList& list = resetList(gpu, pass);
  pass.barrier = softgpu::ResourceBarrier::makeTransition(gpu.backBuffers[gpu.frameIndex].get(),
                                                          softgpu::ResourceStates::PRESENT,
                                                          softgpu::ResourceStates::RENDER_TARGET);
  list.resourceBarrier({&pass.barrier, 1});
  // Kept in the pass because clearBackBuffer clears through it; frameIndex must not change between
  // the two.
  pass.rtvHandle = gpu.rtvHeaps[gpu.frameIndex]->cpuDescriptorHandleForHeapStart();
  const auto dsv = gpu.dsvHeaps[gpu.frameIndex]->cpuDescriptorHandleForHeapStart();
  list.omSetRenderTargets(1, &pass.rtvHandle, false, &dsv);
  list.setGraphicsRootSignature(pass.rootSignature.get());
  list.rsSetViewports({&pass.viewport, 1});
  list.rsSetScissorRects({&pass.scissor, 1});
  return list;
}

void clearBackBuffer(const GpuContext& gpu, ScreenPass& pass, const core::Float4& color) {
  const float value[4] = {color.x, color.y, color.z, color.w};
  pass.commandList->clearRenderTargetView(pass.rtvHandle, value);
  depthClear(*pass.commandList, *gpu.dsvHeaps[gpu.frameIndex]);
}

void clearTarget(ScreenPass& pass, const RenderTexture& target) {
  constexpr float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  pass.commandList->clearRenderTargetView(target.rtvHandle, yellow);
  depthClear(*pass.commandList, *target.dsvHeap);
}

// Keeps the colour already in the target, for drawing over an earlier pass.
void clearTargetDepth(ScreenPass& pass, const RenderTexture& target) {
  depthClear(*pass.commandList, *target.dsvHeap);
}

void endPass(ScreenPass& pass) {
  if (!pass.commandList) {
    return;
  }
  // A back buffer opened as PRESENT to RENDER_TARGET goes back as RENDER_TARGET to PRESENT, the
  // state presenting requires. The open functions build the barrier anew, so the swap does not
  // carry over.
  std::swap(pass.barrier.transition.stateBefore, pass.barrier.transition.stateAfter);
  pass.commandList->resourceBarrier({&pass.barrier, 1});
  pass.commandList->close();
}

void drawMesh(const GpuBuffer& vertexBuffer, softgpu::CommandList& list) {
  list.iaSetPrimitiveTopology(softgpu::PrimitiveTopology::TRIANGLELIST);
  list.iaSetVertexBuffers(0, {&vertexBuffer.vertexView, 1});
  list.drawInstanced(vertexBuffer.count, 1, 0, 0);
}

void drawIndexedMesh(const GpuBuffer& vertexBuffer, softgpu::CommandList& list,
                     const GpuBuffer& indexBuffer) {
  list.iaSetPrimitiveTopology(softgpu::PrimitiveTopology::TRIANGLELIST);
  list.iaSetVertexBuffers(0, {&vertexBuffer.vertexView, 1});
  list.iaSetIndexBuffer(&indexBuffer.indexView);
  // The count comes from the index buffer, so shared vertices can be stored once: 6 indices draw 2
  // triangles from 4 vertices.
  list.drawIndexedInstanced(indexBuffer.count, 1, 0, 0, 0);
}

}  // namespace gpu
