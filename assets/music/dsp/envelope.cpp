/*
 * Computes a note's level one sample at a time. The constructor turns the shape's times into
 * per-sample steps and factors, and every next() call advances the position by one. Because the
 * gate length is known up front, the release begins by sample count, not by a note-off call.
 */
#include "assets/music/dsp/envelope.h"

#include <algorithm>
#include <cmath>

#include "assets/music/dsp/sample_rate.h"

namespace music {
namespace {

// Per-sample factor that shrinks a distance by `decibels` over `seconds`.
double decayFactor(double seconds, double decibels) {
  // At least one sample, so a time of zero does not divide by zero.
  const double samples = std::max(seconds * kSampleRate, 1.0);
  return std::pow(10.0, -decibels / 20.0 / samples);
}

constexpr double kSilentLevel = 1e-3;  // -60 dB

}  // namespace

Envelope::Envelope(const AdsrShape& shape, double gateSeconds)
    : shape_(shape),
      gateSamples_(static_cast<std::size_t>(std::max(gateSeconds, 0.0) * kSampleRate)),
      attackStep_(1.0 / std::max(shape.attack * kSampleRate, 1.0)),
      decayCoefficient_(decayFactor(shape.decay, 40.0)),
      releaseCoefficient_(decayFactor(shape.release, 60.0)) {}

float Envelope::next() {
  if (finished_) {
    return 0.0f;
  }
  const bool gateOpen = position_ < gateSamples_;
  const double attackEnd = shape_.attack * kSampleRate;
  if (gateOpen && static_cast<double>(position_) < attackEnd) {
    level_ = std::min(level_ + attackStep_, 1.0);
  } else if (gateOpen) {
    level_ = shape_.sustain + (level_ - shape_.sustain) * decayCoefficient_;
  } else {
    // Starts from whatever level the gate left, so a note cut short in its attack fades without a
    // jump.
    level_ *= releaseCoefficient_;
    finished_ = level_ < kSilentLevel;
  }
  ++position_;
  return static_cast<float>(level_);
}

std::size_t Envelope::lengthInSamples() const {
  return gateSamples_ + static_cast<std::size_t>(shape_.release * kSampleRate) + 1;
}

}  // namespace music
