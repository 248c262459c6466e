// Screen passes: compile, build, open, clear, draw and close, with their state transitions.

#include <gtest/gtest.h>

#include <cstring>

#include "gpu/constant_buffer.h"
#include "gpu/pipeline_settings.h"
#include "gpu/screen_pass.h"
#include "gpu/screen_quad.h"
#include "gpu/texture.h"
#include "gpu_fixture.h"
#include "softgpu/memory/half.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace gpu_test {
namespace {

// A full-screen program filling its target with the float4 at b0.
constexpr const char* solidText = R"hlsl(// softgpu-program: gpu_test_solid
cbuffer Colour : register(b0) { float4 colour; };
[RootSignature("RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)")]
float4 VSMain(float3 p : POSITION, float4 c : COLOR, float2 uv : TEXCOORD) : SV_POSITION
{ return float4(uv * 2.0 - 1.0, 0.0, 1.0); }
float4 PSMain() : SV_TARGET { return colour; }
)hlsl";

// Supplies the C++ counterpart of solidText. The name has to match the one in that text's first
// line, and the register list its b0; the two lambdas repeat what the HLSL functions compute.
void registerSolidProgram() {
  softgpu::RasterProgram program;
  program.name = "gpu_test_solid";
  program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
  program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
  program.vertex = [](const softgpu::VertexInput& input, const softgpu::ShaderResources&,
                      softgpu::VertexOutput& output) {
    // Index 2 is TEXCOORD, following the order of inputSemantics. The mapping takes uv from 0..1
    // to clip space -1..1, so 0.5 lands on the centre.
    const core::Float4 uv = input.attributes[2];
    output.position = {uv.x * 2 - 1, uv.y * 2 - 1, 0, 1};
  };
  program.pixel = [](const softgpu::PixelInput&, const softgpu::ShaderResources& resources) {
    return resources.constants<core::Float4>(0);
  };
  softgpu::registerRasterProgram(program);
}

class ScreenPassTest : public GpuFixture {
 protected:
  // The base has to run first to make the context, and the program has to be registered before the
  // passes that name it are built.
  void SetUp() override {
    GpuFixture::SetUp();
    registerSolidProgram();
    gpu::uploadScreenQuad(gpu, quad);
    gpu::createRenderTexture(gpu, target, "target");
    gpu::createConstantBuffer(gpu, colour);
    buildPass(pass, "first");
    buildPass(secondPass, "second");
  }

  void buildPass(gpu::ScreenPass& screenPass, const char* name) {
    // Set before compiling, because a compile error quotes the pass's name.
    screenPass.name = name;
    gpu::compileShader(gpu, screenPass, gpu::ShaderKind::VERTEX, solidText, "VSMain");
    gpu::compileShader(gpu, screenPass, gpu::ShaderKind::PIXEL, solidText, "PSMain");
    gpu::buildPipeline(gpu, screenPass, gpu::screenLayout, gpu::defaultBlendDesc(),
                       gpu::defaultRasterizerDesc());
    gpu::setFullViewport(gpu, screenPass, 0.0f, 0.0f);
  }

  // Sets the colour through a mapping of its own, so two passes in one submission each read
  // the value they were given.
  void drawSolid(softgpu::CommandList& list, gpu::ConstantBuffer& cb, core::Float4 value) {
    const float values[4] = {value.x, value.y, value.z, value.w};
    // Called for its side effects: it binds the buffer to root parameter 0 and, on a new buffer,
    // creates the mapping. Without it cb.mapped would be null; the 0 it writes is overwritten by
    // the copy that follows.
    gpu::setFloat(cb, list, 0.0f, 0);
    std::memcpy(cb.mapped, values, sizeof values);
    gpu::drawMesh(quad, list);
  }

  void submit(std::initializer_list<softgpu::CommandList*> lists) {
    const std::vector<softgpu::CommandList*> all(lists);
    gpu::executeCommandLists(gpu, all);
    // Tests read the target's memory straight afterwards, so the work has to be finished on
    // return.
    gpu::waitForGpu(gpu);
  }

  core::Float4 targetPixel(std::uint32_t x, std::uint32_t y) const {
    std::uint16_t halves[4];
    // A texel is four 16-bit halves, 8 bytes. Rows are stepped by rowPitch, which may be larger
    // than width * 8; pixel (400, 300) starts at 300 * rowPitch + 3200.
    std::memcpy(halves, target.color->memory().data() + y * target.color->rowPitch() + x * 8, 8);
    return {softgpu::halfToFloat(halves[0]), softgpu::halfToFloat(halves[1]),
            softgpu::halfToFloat(halves[2]), softgpu::halfToFloat(halves[3])};
  }

  gpu::GpuBuffer quad;
  gpu::RenderTexture target;
  gpu::ConstantBuffer colour;
  gpu::ScreenPass pass;
  gpu::ScreenPass secondPass;
};

TEST_F(ScreenPassTest, ClearTargetLeavesYellowAndTheTargetReadyToSample) {
  gpu::resetFrameAllocator(gpu);
  gpu::openOnTarget(gpu, pass, target);
  // Nothing is drawn in this test, so the yellow read back comes from the clear alone.
  gpu::clearTarget(pass, target);
  gpu::endPass(pass);
  submit({pass.commandList.get()});
  const core::Float4 pixel = targetPixel(400, 300);
  EXPECT_EQ(pixel.x, 1.0f);
  EXPECT_EQ(pixel.y, 1.0f);
  EXPECT_EQ(pixel.z, 0.0f);
  EXPECT_EQ(pixel.w, 1.0f);
  EXPECT_EQ(static_cast<std::uint32_t>(target.color->state()), 0xC0u);
}

TEST_F(ScreenPassTest, SecondFullScreenPassReplacesTheFirstWhereItsAlphaIsOne) {
  // Constants are read when the lists execute, after both have been recorded. Sharing one buffer
  // would make the first draw use the second colour as well.
  gpu::ConstantBuffer secondColour;
  gpu::createConstantBuffer(gpu, secondColour);
  gpu::resetFrameAllocator(gpu);
  auto& first = gpu::openOnTarget(gpu, pass, target);
  gpu::clearTarget(pass, target);
  drawSolid(first, colour, {0, 0, 1, 1});
  gpu::endPass(pass);
  auto& second = gpu::openOnTarget(gpu, secondPass, target);
  drawSolid(second, secondColour, {0, 1, 0, 1});
  gpu::endPass(secondPass);
  submit({&first, &second});
  // Two opposite corners and the centre show that the quad covers the whole target. The first pass
  // left blue, so z = 0 means that nothing of it remains.
  for (const auto& [x, y] : {std::pair{0u, 0u}, {799u, 599u}, {400u, 300u}}) {
    const core::Float4 pixel = targetPixel(x, y);
    EXPECT_EQ(pixel.y, 1.0f) << x << ", " << y;
    EXPECT_EQ(pixel.z, 0.0f) << x << ", " << y;
    // The clear stores alpha 1 and both draws output alpha 1, so the 0 has to come from the
    // default blend settings.
    EXPECT_EQ(pixel.w, 0.0f) << "a draw leaves alpha 0";
  }
  gpu::destroyConstantBuffer(secondColour);
}

TEST_F(ScreenPassTest, TwoPassesOnTheBackBufferEachMakeAndUndoTheirTransition) {
  gpu::resetFrameAllocator(gpu);
  auto& first = gpu::openOnBackBuffer(gpu, pass);
  gpu::clearBackBuffer(gpu, pass, {0.4f, 0.6f, 0.9f, 0.0f});
  gpu::endPass(pass);
  auto& second = gpu::openOnBackBuffer(gpu, secondPass);
  drawSolid(second, colour, {1, 0, 0, 1});
  gpu::endPass(secondPass);
  submit({&first, &second});
  // Presenting requires this state. The first pass has to restore it too, since the second one
  // starts its own transition from there.
  EXPECT_EQ(gpu.backBuffers[gpu.frameIndex]->state(), softgpu::ResourceStates::PRESENT);
  gpu::presentFrame(gpu);
  const auto& image = surface->lastImage();
  EXPECT_EQ(image.rgba[0], 255);
  // The clear left 0.6 in green, so 0 shows that the second pass's draw replaced it.
  EXPECT_EQ(image.rgba[1], 0);
}

TEST_F(ScreenPassTest, CompileFailuresStopWithTheCompilerMessage) {
  gpu::ScreenPass broken;
  broken.name = "broken";
  // Names the registered program, which declares b0, but its root signature offers no CBV(b0);
  // that mismatch is what has to be refused.
  const std::string noB0 = R"hlsl(// softgpu-program: gpu_test_solid
[RootSignature("RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)")]
float4 VSMain() : SV_POSITION { return 0; }
)hlsl";
  // A try block rather than EXPECT_THROW, because the message is examined: it must name both the
  // register and the pass.
  try {
    gpu::compileShader(gpu, broken, gpu::ShaderKind::VERTEX, noB0, "VSMain");
    FAIL() << "compiled a text whose root signature lacks b0";
  } catch (const gpu::ShaderCompileError& error) {
    EXPECT_NE(std::string(error.what()).find("b0"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("broken"), std::string::npos) << error.what();
  }
  // The pass holds no compiled shader at this point, and building must throw the same error type
  // instead of making a pipeline.
  EXPECT_THROW(gpu::buildPipeline(gpu, broken, gpu::screenLayout, gpu::defaultBlendDesc(),
                                  gpu::defaultRasterizerDesc()),
               gpu::ShaderCompileError);
  // The fallback for a kind without a profile, compared letter for letter, so the spelling here
  // and in shaderProfile has to stay the same.
  EXPECT_EQ(gpu::shaderProfile(7), "unbdefined");
}

}  // namespace
}  // namespace gpu_test
