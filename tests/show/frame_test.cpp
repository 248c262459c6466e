// The frame loop's step on the show's real content and a memory surface: what it records and
// submits, the screen pictures run side by side against the lists run one after the other, a
// frame whose scene cannot be built, and the last frame of the show.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "show/frame.h"
#include "softgpu/raster/rasterizer.h"
#include "tests/show/loaded_show.h"

namespace show {
namespace {

using show_test::LoadedShow;
using show_test::ScriptedClock;

// A schedule that places nothing: the frame's top-level build then fails.
void placeNothing(raytracing::SceneAccelerationStructure& /*scene*/, LightList& /*lights*/,
                  std::span<const raytracing::MeshAccelerationStructure> /*meshes*/,
                  const SceneTextures& /*textures*/, float /*showTime*/) {}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { show.load(); }
  void TearDown() override { EXPECT_THAT(show.validationReports, ::testing::IsEmpty()); }

  // Runs one frame step that moves the show time from `before` on by `milliseconds`.
  bool runFrameAt(float before, std::int64_t milliseconds,
                  SceneSchedule schedule = showSceneSchedule) {
    show.clock.showTime = before;
    show.clock.lastReading = 0;
    ScriptedClock::use({milliseconds * 1'000'000, milliseconds * 1'000'000});
    return runFrame(show.state, show.clock, ScriptedClock::read, schedule);
  }

  // The names of the lists executed while `work` runs, each once, in order.
  template <typename Work>
  std::vector<std::string> executedLists(Work work) {
    std::vector<std::string> lists;
    show.observer.listen = [&lists](const softgpu::ObservedCommand& command) {
      if (lists.empty() || lists.back() != command.listName) {
        lists.emplace_back(command.listName);
      }
    };
    work();
    show.observer.listen = nullptr;
    return lists;
  }

  LoadedShow show;
};

TEST_F(FrameTest, RecordsAndSubmitsItsEightListsInOrder) {
  const ShowContent& content = show.state.content;
  const passes::ScreenPasses& passes = content.passes;
  const std::vector<std::string> executed =
      executedLists([this] { EXPECT_TRUE(runFrameAt(20.0f, 16)); });

  const std::vector<const softgpu::CommandList*> expected = {
      passes.backgroundPassA.commandList.get(),
      passes.backgroundPassB.commandList.get(),
      passes.textPassA.commandList.get(),
      passes.textPassB.commandList.get(),
      passes.boxPass.commandList.get(),
      passes.spritePass.commandList.get(),
      content.rayTracingPipeline.commandList.get(),
      passes.compositePass.commandList.get()};
  EXPECT_THAT(show.state.frameLists, ::testing::ElementsAreArray(expected));

  // The top-level build is submitted on its own while the frame is recorded; the frame's
  // lists follow in one submission, in the order they were recorded.
  std::vector<std::string> expectedNames = {"top-level build"};
  for (const softgpu::CommandList* list : expected) {
    expectedNames.push_back(list->name());
  }
  EXPECT_THAT(executed, ::testing::ElementsAreArray(expectedNames));
  EXPECT_EQ(show.surface->images.size(), 9u);  // eight of the loading screen, then this one
  EXPECT_EQ(show.clock.showTime, 20.016f);
}

// The queue runs the screen pictures' lists side by side unless an observer asks to be told of
// each command as it finishes (the listener's default) or the rasterizer runs its
// straightforward form: then every list runs after the one before, the reference.
TEST_F(FrameTest, ScreenPicturesSideBySideGiveTheBytesOfListsRunInOrder) {
  const auto drawAt = [this](float showTime) {
    EXPECT_TRUE(show.drawFrameAt(showTime));
    return show.surface->images.back().rgba;
  };
  for (const float showTime : {10.0f, 20.0f, 50.0f, 70.0f, 95.0f}) {
    SCOPED_TRACE("show time " + std::to_string(showTime));
    show.observer.timingAsked = softgpu::CommandTiming::EACH_COMMAND;
    const auto inOrder = drawAt(showTime);
    softgpu::setRasterizerForm(softgpu::RasterizerForm::STRAIGHTFORWARD);
    const auto straightforward = drawAt(showTime);
    softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
    show.observer.timingAsked = softgpu::CommandTiming::IN_RUNS;
    const auto toldInRuns = drawAt(showTime);
    softgpu::setCommandObserver(nullptr);
    const auto unobserved = drawAt(showTime);
    softgpu::setCommandObserver(&show.observer);
    EXPECT_TRUE(straightforward == inOrder);
    EXPECT_TRUE(toldInRuns == inOrder);
    EXPECT_TRUE(unobserved == inOrder);
  }
}

// An observer told in runs hears every command of the pictures run side by side once they
// are all done, in submission order, with times that add up to no more than the frame's.
TEST_F(FrameTest, AnObserverToldInRunsHearsTheListsInSubmissionOrder) {
  show.observer.timingAsked = softgpu::CommandTiming::IN_RUNS;
  std::vector<std::string> inRuns;
  double wallSeconds = 0.0;
  show.observer.listen = [&](const softgpu::ObservedCommand& command) {
    EXPECT_GE(command.cpuSeconds, 0.0);
    EXPECT_GE(command.wallSeconds, 0.0);
    EXPECT_EQ(command.state, nullptr);
    wallSeconds += command.wallSeconds;
    if (inRuns.empty() || inRuns.back() != command.listName) {
      inRuns.emplace_back(command.listName);
    }
  };
  const std::int64_t started = platform::readMonotonicNanoseconds();
  ASSERT_TRUE(show.drawFrameAt(20.0f));
  const double frameSeconds =
      static_cast<double>(platform::readMonotonicNanoseconds() - started) * 1e-9;
  show.observer.listen = nullptr;
  show.observer.timingAsked = softgpu::CommandTiming::EACH_COMMAND;

  std::vector<std::string> expected = {"top-level build"};
  for (const softgpu::CommandList* list : show.state.frameLists) {
    expected.push_back(list->name());
  }
  EXPECT_THAT(inRuns, ::testing::ElementsAreArray(expected));
  EXPECT_LE(wallSeconds, frameSeconds);
}

TEST_F(FrameTest, AFrameWhoseSceneCannotBeBuiltPresentsTheBufferUnchanged) {
  // Three drawn frames fill the three back buffers with different pictures.
  for (const float before : {15.0f, 15.2f, 15.4f}) {
    ASSERT_TRUE(runFrameAt(before, 100));
  }
  ASSERT_EQ(show.state.camera.keyIndex, 0u);
  const std::vector<softgpu::Image8>& images = show.surface->images;
  const std::size_t drawnImages = images.size();
  ASSERT_TRUE(images[drawnImages - 3].rgba != images[drawnImages - 1].rgba);

  const std::int64_t sleptBefore = platform::sleptNanoseconds();
  bool drawn = true;
  const std::vector<std::string> executed =
      executedLists([&] { drawn = runFrameAt(15.6f, 16, placeNothing); });
  const std::int64_t slept = platform::sleptNanoseconds() - sleptBefore;

  EXPECT_FALSE(drawn);
  EXPECT_TRUE(show.state.frameLists.empty());
  EXPECT_THAT(executed, ::testing::IsEmpty());
  // Presented all the same: the buffer whose turn it is, as it was drawn three frames ago.
  ASSERT_EQ(images.size(), drawnImages + 1);
  EXPECT_TRUE(images.back().rgba == images[drawnImages - 3].rgba);
  EXPECT_GE(slept, 16'000'000);
  // The camera read the time before the advance and moved on past key 1 (15.585 s).
  EXPECT_EQ(show.state.camera.keyIndex, 1u);

  // The next frame is drawn again.
  EXPECT_TRUE(runFrameAt(15.616f, 16));
  EXPECT_EQ(show.state.frameLists.size(), 8u);
}

TEST_F(FrameTest, TheFrameThatReachesTheEndOfTheShowIsDrawnFadedOut) {
  ASSERT_TRUE(runFrameAt(102.3f, 100));
  EXPECT_FALSE(showHasEnded(false, show.clock.showTime));
  const std::size_t before = show.surface->images.size();

  EXPECT_TRUE(runFrameAt(102.4f, 100));
  EXPECT_EQ(show.clock.showTime, 102.5f);
  EXPECT_EQ(show.state.frameLists.size(), 8u);
  ASSERT_EQ(show.surface->images.size(), before + 1);
  const softgpu::Image8& last = show.surface->images.back();
  std::size_t lit = 0;
  for (std::size_t i = 0; i < last.rgba.size(); i += 4) {
    lit += last.rgba[i] != 0 || last.rgba[i + 1] != 0 || last.rgba[i + 2] != 0;
  }
  EXPECT_EQ(lit, 0u) << "the composite's fade is 0 at 102.5 s";
  EXPECT_TRUE(showHasEnded(false, show.clock.showTime));
}

}  // namespace
}  // namespace show
