/*
 * Generates waves from a phase counted in cycles, which next() reads and then advances by
 * frequency over sample rate. Saw and pulse first form the naive wave, then bend the samples next
 * to each jump.
 */
#include "assets/music/dsp/oscillators.h"

#include <cmath>
#include <numbers>

namespace music {
namespace {

// Correction around a unit downward step at phase 0, for a phase advancing dt per sample.
double polyBlep(double phase, double dt) {
  // Just after the step the correction climbs from -1 to 0; just before it, from 0 to 1.
  if (phase < dt) {
    const double t = phase / dt;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - dt) {
    const double t = (phase - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double wrap(double phase) {
  return phase - std::floor(phase);
}

// For a phase below 2, which each step and each offset keeps it.
double wrapOnce(double phase) {
  // One subtraction is enough only while the increment stays below 1, so the frequency must stay
  // below the sample rate.
  return phase >= 1.0 ? phase - 1.0 : phase;
}

}  // namespace

double noteFrequency(double midiNote) {
  return 440.0 * std::exp2((midiNote - 69.0) / 12.0);
}

SawOscillator::SawOscillator(double frequencyHz, double startPhase)
    : phase_(wrap(startPhase)), increment_(frequencyHz / kSampleRate) {}

float SawOscillator::next() {
  // At phase 0 the naive -1 becomes 0, halfway through the jump.
  const double value = 2.0 * phase_ - 1.0 - polyBlep(phase_, increment_);
  phase_ = wrapOnce(phase_ + increment_);
  return static_cast<float>(value);
}

PulseOscillator::PulseOscillator(double frequencyHz, double width, double startPhase)
    : phase_(wrap(startPhase)), increment_(frequencyHz / kSampleRate), width_(width) {}

float PulseOscillator::next() {
  double value = phase_ < width_ ? 1.0 : -1.0;
  value += polyBlep(phase_, increment_);
  // Shifts the phase so that the falling edge at width_ lands on 0, where the correction applies.
  value -= polyBlep(wrapOnce(phase_ - width_ + 1.0), increment_);
  phase_ = wrapOnce(phase_ + increment_);
  return static_cast<float>(value);
}

SineOscillator::SineOscillator(double frequencyHz, double startPhase)
    : phase_(wrap(startPhase)), increment_(frequencyHz / kSampleRate) {}

float SineOscillator::next() {
  const double value = std::sin(2.0 * std::numbers::pi * phase_);
  phase_ = wrapOnce(phase_ + increment_);
  return static_cast<float>(value);
}

}  // namespace music
