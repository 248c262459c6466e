// A frame whose scene cannot be ray traced is presented unchanged and the show goes on: no
// command list of it stays open in the frame's allocator, which the frame loop resets again
// three frames later.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "show/frame.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/validation/validation.h"

namespace show {
namespace {

class EmptyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gpu::initGpuContext(state.gpu, surface), softgpu::S_OK); }
  void TearDown() override { gpu::shutdownGpu(state.gpu); }

  // The frame loop's steps for a frame whose top-level build fails (no instances).
  bool runFrame() {
    state.frameLists.clear();
    EXPECT_EQ(gpu::resetFrameAllocator(state.gpu), softgpu::S_OK);
    raytracing::clearInstances(state.content.scene);
    const bool drawn = raytracing::buildSceneAccelerationStructure(state.gpu, state.content.scene);
    finishFrame(state, drawn);
    return drawn;
  }

  std::shared_ptr<softgpu::MemorySurface> surface = std::make_shared<softgpu::MemorySurface>();
  ShowState state;
};

TEST_F(EmptyFrameTest, FramesWithoutInstancesArePresentedFrameAfterFrame) {
  std::vector<std::string> reports;
  const softgpu::ScopedValidationHandler collect(
      [&reports](const std::string& message) { reports.push_back(message); });
  constexpr int frames = 7;  // every allocator is reset twice after an empty frame
  std::vector<std::uint8_t> firstImage;
  for (int frame = 0; frame < frames; ++frame) {
    EXPECT_FALSE(runFrame()) << "frame " << frame;
    EXPECT_EQ(surface->presentCount(), frame + 1);
    if (frame == 0) {
      firstImage = surface->lastImage().rgba;
    }
    // Nothing draws into the back buffers: each present shows them as they were made.
    EXPECT_TRUE(surface->lastImage().rgba == firstImage) << "frame " << frame;
  }
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
  for (const auto& allocator : state.gpu.commandAllocators) {
    EXPECT_EQ(allocator->recordingList(), nullptr);
  }
}

}  // namespace
}  // namespace show
