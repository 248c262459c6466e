// The capture's progress: the figures of a line, a terminal line redrawn in place, a plain
// line every few seconds elsewhere, and the totals at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/capture/capture_progress.h"
#include "tools/capture/show_cost_profile.h"
#include "tools/capture/time_left.h"

namespace {

TEST(CaptureProgress, DurationsReadAsClockTimes) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {{0.0, "0:00"},    {7.4, "0:07"},       {59.6, "1:00"},
                        {725.0, "12:05"}, {3723.0, "1:02:03"}, {-3.0, "0:00"}};
  for (const Case& c : cases) {
    EXPECT_EQ(capture::formatDuration(c.seconds), c.text) << c.seconds;
  }
}

TEST(CaptureProgress, LineGivesFramesRateElapsedAndTimeLeft) {
  EXPECT_EQ(capture::progressLine(120, 3076, 30.0, 739.0),
            "frame 120/3076, 4.0 fps, elapsed 0:30, left 12:19");
  EXPECT_EQ(capture::progressLine(10, 10, 5.0, 0.0),
            "frame 10/10, 2.0 fps, elapsed 0:05, left 0:00");
  EXPECT_EQ(capture::progressLine(0, 10, 0.0, std::nullopt),
            "frame 0/10, 0.0 fps, elapsed 0:00, left ?");
  EXPECT_EQ(capture::completionLine(3076, 750.0), "3076 frames in 12:30, 4.1 fps");
  EXPECT_EQ(capture::completionLine(1, 2.0), "1 frame in 0:02, 0.5 fps");
}

TEST(CaptureProgress, OnATerminalOneLineIsRedrawnThenReplacedByTheTotals) {
  std::ostringstream out;
  capture::CaptureProgress progress(out, capture::TimeLeft(3), true, 100.0);
  progress.frameDone(101.0);
  progress.frameDone(102.0);
  progress.frameDone(103.0);
  progress.finish(103.0);
  const std::string text = out.str();
  EXPECT_EQ(text,
            "\rframe 1/3, 1.0 fps, elapsed 0:01, left 0:02\x1b[K"
            "\rframe 2/3, 1.0 fps, elapsed 0:02, left 0:01\x1b[K"
            "\rframe 3/3, 1.0 fps, elapsed 0:03, left 0:00\x1b[K"
            "\r3 frames in 0:03, 1.0 fps\x1b[K\n");
}

TEST(CaptureProgress, ElsewhereAPlainLineEveryFewSecondsAndTheTotals) {
  std::ostringstream out;
  capture::CaptureProgress progress(out, capture::TimeLeft(8), false, 0.0, 5.0);
  for (const double now : {2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0}) {
    progress.frameDone(now);
  }
  progress.finish(16.5);
  EXPECT_EQ(out.str(),
            "frame 3/8, 0.5 fps, elapsed 0:06, left 0:10\n"
            "frame 6/8, 0.5 fps, elapsed 0:12, left 0:04\n"
            "8 frames in 0:17, 0.5 fps\n");
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

// Frames that cost more later in the show: the time left prices each frame to come by its
// expected cost, at the rate the frames so far were rendered.
TEST(TimeLeft, PricesTheFramesToComeByTheirExpectedCost) {
  const capture::TimeLeft timeLeft({1.0, 1.0, 2.0, 4.0});
  // This machine takes 3 s per unit of cost: 3, 3, 6 and 12 s.
  EXPECT_DOUBLE_EQ(timeLeft.secondsLeft(1, 3.0), 21.0);
  EXPECT_DOUBLE_EQ(timeLeft.secondsLeft(2, 6.0), 18.0);
  EXPECT_DOUBLE_EQ(timeLeft.secondsLeft(3, 12.0), 12.0);
  EXPECT_DOUBLE_EQ(timeLeft.secondsLeft(4, 24.0), 0.0);
  const capture::TimeLeft alike(4);
  EXPECT_DOUBLE_EQ(alike.secondsLeft(1, 3.0), 9.0);
}

TEST(TimeLeft, FollowsTheShowsCostProfile) {
  // A capture whose frames cost exactly what the profile says, on a machine 2.5 times its
  // unit: from the first frame on, the estimate is the truth.
  std::vector<double> costs;
  for (double t = 0.0; t <= 102.5; t += 0.5) {
    costs.push_back(capture::relativeFrameCost(t));
  }
  const capture::TimeLeft timeLeft(costs);
  double total = 0.0;
  for (const double cost : costs) {
    total += 2.5 * cost;
  }
  double elapsed = 0.0;
  for (std::size_t done = 1; done <= costs.size(); ++done) {
    elapsed += 2.5 * costs[done - 1];
    EXPECT_NEAR(timeLeft.secondsLeft(done, elapsed), total - elapsed, 1e-6 * total) << done;
  }
}

TEST(ShowCostProfile, IsPositiveAndFollowsTheShowFromStartToEnd) {
  double lowest = 1e30, highest = 0.0;
  for (double t = 0.0; t <= 102.5; t += 0.25) {
    const double cost = capture::relativeFrameCost(t);
    lowest = std::min(lowest, cost);
    highest = std::max(highest, cost);
  }
  EXPECT_GT(lowest, 0.0);
  // The later scenes cost clearly more than the opening: the reason for the profile.
  EXPECT_GT(highest, 1.5 * lowest);
  EXPECT_DOUBLE_EQ(capture::relativeFrameCost(-5.0), capture::relativeFrameCost(0.0));
  EXPECT_DOUBLE_EQ(capture::relativeFrameCost(500.0), capture::relativeFrameCost(102.5));
}

}  // namespace
