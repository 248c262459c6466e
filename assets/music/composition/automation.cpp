#include "assets/music/composition/automation.h"

#include "assets/music/composition/timeline.h"

namespace music {
namespace {

// A change that happens at once when a section starts.
constexpr double kJump = 0.01;

}  // namespace

// The pad rises out of silence while the picture fades in.
const Curve& padLevel() {
  static const Curve curve = {
      {0.6, 0.0}, {4.0, 0.1}, {8.0, 0.3}, {12.0, 0.6}, {timeAt(bars::kGroove), 1.0}};
  return curve;
}

// The pad's filter opens through the intro and the build, falls back at the greetings,
// shuts for the breakdown, opens into the ball and closes over the ending.
const Curve& padCutoffHz() {
  static const Curve curve = {{0.6, 250.0},
                              {8.0, 700.0},
                              {timeAt(bars::kGroove), 1800.0},
                              {timeAt(bars::kBuild), 2200.0},
                              {timeAt(bars::kGreetings), 7000.0},
                              {timeAt(bars::kGreetings) + kJump, 3200.0},
                              {timeAt(bars::kBreakdown), 3200.0},
                              {timeAt(bars::kBreakdown) + kJump, 1000.0},
                              {timeAt(bars::kBall), 6000.0},
                              {timeAt(bars::kBall) + kJump, 3500.0},
                              {timeAt(bars::kFinalChord), 3000.0},
                              {kFadeOutEnd, 600.0}};
  return curve;
}

// The arpeggio brightens as the piece grows, peaks at each arrival and dims for the
// breakdown.
const Curve& pluckBrightness() {
  static const Curve curve = {{timeAt(3), 0.1},
                              {timeAt(bars::kGroove), 0.3},
                              {timeAt(bars::kTheme), 0.55},
                              {timeAt(bars::kBuild), 0.5},
                              {timeAt(bars::kGreetings), 1.0},
                              {timeAt(bars::kGreetings) + kJump, 0.7},
                              {timeAt(bars::kBreakdown), 0.6},
                              {timeAt(bars::kBreakdown) + kJump, 0.3},
                              {timeAt(bars::kBall), 1.0},
                              {timeAt(bars::kBall) + kJump, 0.75}};
  return curve;
}

}  // namespace music
