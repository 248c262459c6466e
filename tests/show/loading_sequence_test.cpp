// The loading sequence as the show runs it, on a memory surface: its progress frames, where
// the show clock starts, and the first frame's advance over the rest of the loading time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/wave_image.h"
#include "show/frame.h"
#include "show/loading_sequence.h"
#include "tests/show/loaded_show.h"

namespace show {
namespace {

using show_test::LoadedShow;

// One progress frame: the fraction its loading bar was drawn with and when.
struct ProgressFrame {
  float fraction;
  std::int64_t drawnAt;
};

class LoadingSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    show.observer.listen = [this](const softgpu::ObservedCommand& command) {
      if (command.listName == "progressPass" && command.description.starts_with("Draw")) {
        float fraction = 0.0f;
        std::memcpy(&fraction, show.state.timeBuffer.mapped, sizeof fraction);
        progressFrames.push_back({fraction, platform::readMonotonicNanoseconds()});
      }
    };
    show.load();
    loadedAt = platform::readMonotonicNanoseconds();
    show.observer.listen = nullptr;
  }

  void TearDown() override { EXPECT_THAT(show.validationReports, ::testing::IsEmpty()); }

  LoadedShow show;
  std::vector<ProgressFrame> progressFrames;
  std::int64_t loadedAt = 0;
};

TEST_F(LoadingSequenceTest, ShowsSevenProgressFramesWithTheirFractions) {
  std::vector<float> fractions;
  for (const ProgressFrame& frame : progressFrames) {
    fractions.push_back(frame.fraction);
  }
  EXPECT_THAT(fractions, ::testing::ElementsAre(0.0f, 0.1f, 0.2f, 0.7f, 0.9f, 1.0f, 1.0f));
  // The seven progress frames and the present of the 0.9 group.
  EXPECT_EQ(show.surface->images.size(), 8u);
  // The last frame follows the 500 ms pause.
  ASSERT_EQ(progressFrames.size(), 7u);
  EXPECT_GE(progressFrames[6].drawnAt - progressFrames[5].drawnAt, 500'000'000);
}

TEST_F(LoadingSequenceTest, StartsTheClockBetweenTheFramesOfTwentyAndSeventyPercent) {
  ASSERT_EQ(progressFrames.size(), 7u);
  EXPECT_GT(show.clock.lastReading, progressFrames[2].drawnAt);
  EXPECT_LT(show.clock.lastReading, progressFrames[3].drawnAt);
  EXPECT_EQ(show.clock.showTime, 0.0f);
}

TEST_F(LoadingSequenceTest, LeavesTheLoopItsStartingState) {
  EXPECT_TRUE(show.state.frameLists.empty());
  EXPECT_GE(show.state.frameLists.capacity(), 256u);
  EXPECT_TRUE(show.state.lights.empty());
  EXPECT_EQ(show.state.camera.keyIndex, 0u);
}

// The clock's reading in the frame's advance, kept for the test.
std::int64_t advanceReading = 0;

std::int64_t readAndKeep() {
  const std::int64_t reading = platform::readMonotonicNanoseconds();
  if (advanceReading == 0) {
    advanceReading = reading;
  }
  return reading;
}

TEST_F(LoadingSequenceTest, TheFirstFrameAdvancesByTheRestOfTheLoadingTime) {
  const std::int64_t reference = show.clock.lastReading;
  advanceReading = 0;
  EXPECT_TRUE(runFrame(show.state, show.clock, readAndKeep));
  const std::int64_t milliseconds = (advanceReading - reference) / 1'000'000;
  EXPECT_EQ(show.clock.showTime, static_cast<float>(milliseconds) / 1000.0f);
  // At least the pause and the sleeps of the last three progress frames.
  EXPECT_GE(show.clock.showTime, 0.5f + 3 * 0.016f);
  EXPECT_GE(advanceReading, loadedAt);
}

TEST(EmbeddedMusic, PassesTheWaveCheckInTheShowsForm) {
  const platform::WaveCheck check = platform::checkWaveImage(platform::findResource("WAVE", 101));
  ASSERT_TRUE(check.playable()) << check.problem;
  EXPECT_EQ(check.format.formatTag, platform::wavePcm);
  EXPECT_EQ(check.format.channels, 2u);
  EXPECT_EQ(check.format.sampleRate, 44'100u);
  EXPECT_EQ(check.format.bitsPerSample, 16u);
  EXPECT_EQ(check.format.dataSize, 17'860'500u);
}

}  // namespace
}  // namespace show
