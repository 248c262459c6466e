#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/music/composition/harmony.h"
#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

constexpr double kBallAppears = 86.0;
constexpr int kLowestKnockNote = 84;  // C6

// The ball crosses the room along x = t − 95, from x = −9 when it appears; the knock is
// placed in the stereo field where the ball is.
float ballPan(double seconds) {
  return static_cast<float>(std::clamp((seconds - 95.0) / 9.0, -0.9, 0.9));
}

}  // namespace

// A knock each time the ball touches its lowest point, at 86 s + k·π (its height follows
// |sin(t − 86)|), tuned to the root of the chord it falls on.
void composeBounces(Score& score) {
  for (int k = 1; kBallAppears + k * std::numbers::pi < kLengthSeconds; ++k) {
    const double time = kBallAppears + k * std::numbers::pi;
    const int pitch = rootAtOrAbove(chordOfBar(barAt(time)), kLowestKnockNote);
    score.bounces.push_back({time, 0.08, pitch, 0.8f, ballPan(time)});
  }
}

}  // namespace music
