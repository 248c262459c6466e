/*
 * Checks how many frames fit between two times at a given rate, both ends included, and at what
 * time each falls.
 */
#include "tools/capture/frame_grid.h"

#include <gtest/gtest.h>

namespace capture {
namespace {

TEST(FrameGrid, CountsTheFramesOnTheGridWithTheLastTimeIncludedWhenOnIt) {
  struct Case {
    double from, to;
    int fps;
    std::int64_t frames;
  };
  // From 0 to 0.25 at 10 fps gives frames at 0, 0.1 and 0.2. In doubles 0.3 - 0.1 falls just short
  // of 0.2, which must not cost the last frame.
  for (const Case& c :
       {Case{44.9, 45.0, 10, 2}, Case{0.0, 102.5, 30, 3076}, Case{101.5, 102.5, 2, 3},
        Case{0.0, 0.0, 30, 1}, Case{0.0, 0.2, 10, 3}, Case{0.0, 0.25, 10, 3}, Case{0.1, 0.3, 10, 3},
        Case{0.0, 1.0, 3, 4}, Case{0.0, 102.5, 240, 24601}}) {
    const FrameGrid grid{microseconds(c.from), microseconds(c.to), c.fps};
    EXPECT_EQ(frameCount(grid), c.frames) << c.from << " to " << c.to << " at " << c.fps;
  }
}

TEST(FrameGrid, FrameTimesStepByOneOverTheRateFromTheFirst) {
  const FrameGrid grid{microseconds(44.9), microseconds(45.0), 10};
  EXPECT_DOUBLE_EQ(frameTime(grid, 0), 44.9);
  EXPECT_NEAR(frameTime(grid, 1), 45.0, 1e-12);
  // Steps rounded to 333333 microseconds would end at 0.999999.
  const FrameGrid thirds{0, microseconds(1.0), 3};
  EXPECT_NEAR(frameTime(thirds, 3), 1.0, 1e-12);
}

}  // namespace
}  // namespace capture
