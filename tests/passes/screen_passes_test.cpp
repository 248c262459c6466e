// The pass inventory: which program each pass runs, with which root signature, input layout
// and depth range.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/render_size.h"
#include "gpu/pipeline_settings.h"
#include "passes_fixture.h"

namespace passes_test {
namespace {

struct PassCase {
  const char* name;
  // A pointer to member lets this static table name a pass before any fixture exists; the test
  // applies it to its own passes object.
  gpu::ScreenPass passes::ScreenPasses::*pass;
  const char* program;
  bool meshLayout;  // POSITION and COLOR of Vertex; otherwise the screen quad's layout
  const char* rootSignature;
};

constexpr const char* oneConstantBuffer = "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)";
// The space at the end belongs to the expected text.
constexpr const char* spriteBindings =
    "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),CBV(b1),DescriptorTable(SRV(t0)),"
    "StaticSampler(s0) ";
constexpr const char* compositeBindings =
    "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),DescriptorTable(SRV(t0)),"
    "StaticSampler(s0) ";
// Root parameters count from 0 in the order of this text: b0 is 0 and the tables of t0, t1 and t2
// are 1, 2 and 3, while the static sampler takes no number. One table for each image lets each be
// bound by itself.
constexpr const char* filterBindings =
    "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),DescriptorTable(SRV(t0)),"
    "DescriptorTable(SRV(t1)),DescriptorTable(SRV(t2)),StaticSampler(s0) ";

// The filter passes are missing here because a pointer to member cannot name an element of the
// denoisePasses array; they have a test of their own below.
const PassCase passCases[] = {
    {"boxPass", &passes::ScreenPasses::boxPass, "colored_mesh", true, oneConstantBuffer},
    {"spritePass", &passes::ScreenPasses::spritePass, "sprite", false, spriteBindings},
    {"backgroundPassA", &passes::ScreenPasses::backgroundPassA, "line_grid", false,
     oneConstantBuffer},
    {"textPassA", &passes::ScreenPasses::textPassA, "colored_mesh", true, oneConstantBuffer},
    {"backgroundPassB", &passes::ScreenPasses::backgroundPassB, "circles", false,
     oneConstantBuffer},
    {"textPassB", &passes::ScreenPasses::textPassB, "colored_mesh", true, oneConstantBuffer},
    {"compositePass", &passes::ScreenPasses::compositePass, "composite", false, compositeBindings},
};

void expectFullScreenViewport(const gpu::ScreenPass& pass, float maxDepth) {
  const softgpu::Viewport& v = pass.viewport;
  EXPECT_EQ(v.topLeftX, 0.0f);
  EXPECT_EQ(v.topLeftY, 0.0f);
  EXPECT_EQ(v.width, static_cast<float>(core::renderWidth));
  EXPECT_EQ(v.height, static_cast<float>(core::renderHeight));
  EXPECT_EQ(v.minDepth, 0.0f);
  EXPECT_EQ(v.maxDepth, maxDepth);
  EXPECT_EQ(pass.scissor.right, core::renderWidth);
  EXPECT_EQ(pass.scissor.bottom, core::renderHeight);
}

// Follows pipelineState without a check, so callers first assert that it is set.
const softgpu::InputLayoutDesc& layoutOf(const gpu::ScreenPass& pass) {
  return pass.pipelineState->desc().inputLayout;
}

using ScreenPassesTest = PassesFixture;

TEST_F(ScreenPassesTest, EachPassRunsItsProgramWithItsLayoutAndDepthRange) {
  for (const PassCase& c : passCases) {
    SCOPED_TRACE(c.name);
    const gpu::ScreenPass& pass = passes.*c.pass;
    // A missing object ends the test here, before the lines below dereference it.
    ASSERT_TRUE(pass.pipelineState && pass.commandList && pass.rootSignature);
    EXPECT_EQ(pass.name, c.name);
    EXPECT_EQ(pass.pipelineState->program().name, c.program);
    EXPECT_EQ(pass.code[0]->rootSignatureText, c.rootSignature);
    // Both branches of the conditional need one type, and a span can view either layout whatever
    // its length.
    const auto& expectedLayout =
        c.meshLayout ? std::span<const softgpu::InputElementDesc>(gpu::meshLayout)
                     : std::span<const softgpu::InputElementDesc>(gpu::screenLayout);
    // The count is asserted first, so that a mismatch stops the test before element 0 of both
    // layouts is read.
    ASSERT_EQ(layoutOf(pass).numElements, expectedLayout.size());
    EXPECT_EQ(layoutOf(pass).inputElementDescs[0].format, expectedLayout[0].format);
    // The coloured meshes are depth-tested in 0..1; full-screen passes write depth 0.
    expectFullScreenViewport(pass, c.meshLayout ? 1.0f : 0.0f);
  }
}

TEST_F(ScreenPassesTest, FiveSeparateFilterPassesAreBuilt) {
  // Holds addresses, so passes that shared a pipeline state would count once: two sharing one
  // would leave four entries, not five. The passes stay alive throughout, so no address can be
  // reused.
  std::set<const softgpu::PipelineState*> pipelines;
  for (const gpu::ScreenPass& pass : passes.denoisePasses) {
    SCOPED_TRACE(pass.name);
    ASSERT_TRUE(pass.pipelineState && pass.commandList);
    EXPECT_EQ(pass.pipelineState->program().name, "atrous_filter");
    EXPECT_EQ(pass.code[0]->rootSignatureText, filterBindings);
    EXPECT_EQ(layoutOf(pass).numElements, gpu::screenLayout.size());
    expectFullScreenViewport(pass, 0.0f);
    pipelines.insert(pass.pipelineState.get());
  }
  EXPECT_EQ(pipelines.size(), passes::denoisePassCount);
}

TEST_F(ScreenPassesTest, DestroyingReleasesEveryPass) {
  // Weak pointers watch without owning. They expire only when the last shared owner lets go, so
  // the test also shows that nothing besides the passes keeps these pipeline states alive.
  std::weak_ptr<softgpu::PipelineState> composite = passes.compositePass.pipelineState;
  std::weak_ptr<softgpu::PipelineState> filter = passes.denoisePasses[4].pipelineState;
  // TearDown calls this again on the same object, so destroyScreenPasses has to accept passes that
  // are already destroyed.
  passes::destroyScreenPasses(passes);
  EXPECT_TRUE(composite.expired());
  EXPECT_TRUE(filter.expired());
  EXPECT_FALSE(passes.boxPass.commandList);
}

}  // namespace
}  // namespace passes_test
