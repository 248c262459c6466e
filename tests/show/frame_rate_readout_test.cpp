// The frame-rate readout: frames per second over the period, the median work of each group
// of stages, the pauses apart, one line per period; and the variable that turns it on.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "show/frame_rate_readout.h"
#include "show/frame_stats.h"

namespace {

using show::FrameMeasurement;
using show::FrameStage;

struct StageCost {
  FrameStage stage;
  double cpuMs;
  double wallMs;
};

FrameMeasurement frameOf(std::initializer_list<StageCost> costs, double pausesMs = 0.0,
                         float showTime = 0.0f) {
  FrameMeasurement frame;
  frame.showTime = showTime;
  for (const StageCost& cost : costs) {
    frame.stages.add(cost.stage, cost.cpuMs * 1e-3, cost.wallMs * 1e-3);
  }
  frame.pauseBeforeTables = pausesMs * 1e-3;
  frame.drawn = true;
  return frame;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each group adds up its stages within a frame; the median is taken over those sums, so a
// frame whose stages are each the median does not decide it.
TEST(FrameRateReadout, GroupsAddTheirStagesPerFrameAndTakeTheMedianOverFrames) {
  const std::vector<FrameMeasurement> frames = {
      frameOf({{FrameStage::LINE_GRID, 10, 6},
               {FrameStage::CIRCLES, 20, 11},
               {FrameStage::RAY_DISPATCH, 100, 52},
               {FrameStage::COMPOSITE, 5, 3}},
              52),
      frameOf({{FrameStage::LINE_GRID, 30, 16},
               {FrameStage::TEXTS_AND_BOX, 20, 10},
               {FrameStage::TOP_LEVEL_AND_RECORDING, 1, 1},
               {FrameStage::RAY_DISPATCH, 300, 150},
               {FrameStage::COPIES, 2, 1},
               {FrameStage::COMPOSITE, 7, 4},
               {FrameStage::PRESENTATION, 1, 2}},
              60),
      frameOf({{FrameStage::CLEARS_AND_SPRITE, 40, 20},
               {FrameStage::RAY_DISPATCH, 200, 100},
               {FrameStage::COMPOSITE, 6, 3.5}},
              56, 12.5f),
  };
  const std::string line = show::formatReadout(frames, 1.5, 11.0f);
  SCOPED_TRACE(line);
  EXPECT_TRUE(line.starts_with("glowroom: show time 11.00-12.50 s; 2.0 fps;")) << line;
  // 2D sums 30, 50, 40; ray dispatch 100, 303, 200; composite 5, 7, 6.
  EXPECT_TRUE(contains(line, "2D passes 40.0 (20.0)"));
  EXPECT_TRUE(contains(line, "ray dispatch 200.0 (100.0)"));
  EXPECT_TRUE(contains(line, "composite 6.0 (3.5)"));
  EXPECT_TRUE(contains(line, "presentation 0.0 (0.0)"));
  EXPECT_TRUE(contains(line, "pauses 56.0 ms"));
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(FrameRateReadout, OneLinePerPeriodCountingOnlyThatPeriodsFrames) {
  show::FrameRateReadout readout(100.0, 1.0);
  const auto fast = [](float showTime) {
    return frameOf({{FrameStage::RAY_DISPATCH, 10, 10}}, 0.0, showTime);
  };
  const auto slow = [](float showTime) {
    return frameOf({{FrameStage::RAY_DISPATCH, 90, 90}}, 0.0, showTime);
  };
  EXPECT_FALSE(readout.add(fast(0.25f), 100.25));
  EXPECT_FALSE(readout.add(fast(0.5f), 100.5));
  EXPECT_FALSE(readout.add(fast(0.75f), 100.75));
  const auto first = readout.add(slow(1.0f), 101.0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with("glowroom: show time 0.00-1.00 s; 4.0 fps;")) << *first;
  EXPECT_TRUE(contains(*first, "ray dispatch 10.0 (10.0)")) << *first;

  // A frame longer than the period gets its line at once, with its own figures only, and
  // the show time from where the last line ended.
  const auto second = readout.add(slow(3.0f), 103.0);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->starts_with("glowroom: show time 1.00-3.00 s; 0.5 fps;")) << *second;
  EXPECT_TRUE(contains(*second, "ray dispatch 90.0 (90.0)")) << *second;
  EXPECT_FALSE(readout.add(fast(3.5f), 103.5));
}

TEST(FrameStats, OnlyTheValueOneTurnsTheReadoutOn) {
  struct Case {
    const char* value;  // null: unset
    bool requested;
  };
  const Case cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", false}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("GLOWROOM_STATS");
    } else {
      setenv("GLOWROOM_STATS", c.value, 1);
    }
    EXPECT_EQ(show::statsRequested(), c.requested) << (c.value ? c.value : "(unset)");
  }
  unsetenv("GLOWROOM_STATS");
}

}  // namespace
