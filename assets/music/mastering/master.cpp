/*
 * Alternates gain and limiting until the measured loudness is close enough to the target, or the
 * passes run out. Limiting comes after the gain in each pass because it can lower the loudness,
 * which the next pass then makes up.
 */
#include "assets/music/mastering/master.h"

#include <cmath>

#include "assets/music/mastering/limiter.h"
#include "assets/music/mastering/loudness.h"

namespace music {
namespace {

constexpr int kMaxPasses = 4;
constexpr double kLoudnessTolerance = 0.05;
// The limiter works on samples; this margin keeps the peaks between them under the ceiling.
constexpr double kInterSampleMarginDb = 0.3;

void applyGain(StereoBuffer& mix, double decibels) {
  const auto gain = static_cast<float>(fromDecibels(decibels));
  for (std::size_t i = 0; i < mix.frames(); ++i) {
    mix.left[i] *= gain;
    mix.right[i] *= gain;
  }
}

}  // namespace

MasteringResult masterToTarget(StereoBuffer& mix, const MasteringTarget& target) {
  const auto ceiling =
      static_cast<float>(fromDecibels(target.truePeakCeilingDb - kInterSampleMarginDb));
  double loudness = integratedLoudness(mix);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // A loudness difference is also the gain in decibels: from -20 to -14 is +6 dB, about double
    // the amplitude.
    applyGain(mix, target.loudnessLufs - loudness);
    if (toDecibels(truePeak(mix)) > target.truePeakCeilingDb) {
      limitPeaks(mix, ceiling);
    }
    loudness = integratedLoudness(mix);
    if (std::abs(loudness - target.loudnessLufs) < kLoudnessTolerance) {
      break;
    }
  }
  // Reports measured values, which may still miss the target after the last pass.
  return {loudness, toDecibels(truePeak(mix))};
}

}  // namespace music
