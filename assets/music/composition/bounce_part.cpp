#include <cmath>
#include <numbers>

#include "assets/music/composition/parts.h"

namespace music {

// A tuned knock each time the ball touches its lowest point, at 86 s + k·π (its height
// follows |sin(t − 86)|), placed in the stereo field where the ball is: it crosses the
// room along x = t − 95.
void composeBounces(Score& score) {
  constexpr double kBallAppears = 86.0;
  constexpr int kPitches[] = {93, 88, 85, 93};
  int k = 1;
  for (int pitch : kPitches) {
    const double time = kBallAppears + k * std::numbers::pi;
    const double x = time - 95.0;
    const auto pan = static_cast<float>(std::fmax(-0.9, std::fmin(0.9, x / 9.0)));
    score.bounces.push_back({time, 0.08, pitch, 0.8f, pan});
    ++k;
  }
}

}  // namespace music
