/*
 * Turns a list of kick hits into a per-frame envelope, then multiplies stems by it, so one
 * envelope can serve several stems at different depths.
 */
#include "assets/music/mixing/sidechain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/music/instruments/sound.h"

namespace music {

MonoBuffer kickDucking(std::span<const Hit> kicks, std::size_t frames, double recoverySeconds) {
  constexpr double kDipSeconds = 0.005;
  MonoBuffer ducking(frames, 0.0f);
  for (const Hit& kick : kicks) {
    const std::size_t first = frameAt(kick.time - kDipSeconds);
    const std::size_t count = frameAt(kDipSeconds + recoverySeconds);
    for (std::size_t i = 0; i < count && first + i < frames; ++i) {
      const double t = static_cast<double>(i) / kSampleRate - kDipSeconds;
      // At i = 0, t is -0.005 and the amount 0; it climbs linearly to 1 at the kick, then falls to
      // 0.5 halfway through the recovery and to 0 at its end.
      const double amount = t < 0.0
                                ? 1.0 + t / kDipSeconds
                                : 0.5 * (1.0 + std::cos(std::numbers::pi * t / recoverySeconds));
      // The maximum keeps overlapping kicks within 0 to 1, where a sum could go beyond 1.
      ducking[first + i] = std::max(ducking[first + i], static_cast<float>(amount));
    }
  }
  return ducking;
}

// The envelope needs at least as many frames as the stem, because it is indexed by the stem's
// frames without a check.
void applyDucking(StereoBuffer& stem, const MonoBuffer& ducking, float depth) {
  for (std::size_t i = 0; i < stem.frames(); ++i) {
    const float gain = 1.0f - depth * ducking[i];
    stem.left[i] *= gain;
    stem.right[i] *= gain;
  }
}

void applyDucking(MonoBuffer& stem, const MonoBuffer& ducking, float depth) {
  for (std::size_t i = 0; i < stem.size(); ++i) {
    stem[i] *= 1.0f - depth * ducking[i];
  }
}

}  // namespace music
