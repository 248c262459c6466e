/*
 * Filters a signal sample by sample, keeping memory between calls, so an instance must serve one
 * stream in order. Retuning replaces the coefficients but leaves that memory alone, which lets a
 * cutoff move in the middle of a note.
 */
#include "assets/music/dsp/filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/music/dsp/sample_rate.h"

namespace music {

StateVariableFilter::StateVariableFilter(double cutoffHz, double resonance)
    : damping_(1.0 / resonance) {
  setCutoff(cutoffHz);
}

void StateVariableFilter::setCutoff(double cutoffHz) {
  // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
  // 19,845 Hz.
  const double limited = std::clamp(cutoffHz, 10.0, kSampleRate * 0.45);
  g_ = std::tan(std::numbers::pi * limited / kSampleRate);
  a1_ = 1.0 / (1.0 + g_ * (g_ + damping_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

StateVariableFilter::Outputs StateVariableFilter::process(float input) {
  const double v3 = input - state2_;
  const double v1 = a1_ * state1_ + a2_ * v3;
  const double v2 = state2_ + a2_ * state1_ + a3_ * v3;
  state1_ = 2.0 * v1 - state1_;
  state2_ = 2.0 * v2 - state2_;
  const double high = input - damping_ * v1 - v2;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(high)};
}

OnePoleLowPass::OnePoleLowPass(double cutoffHz)
    : coefficient_(
          static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoffHz / kSampleRate))) {}

float OnePoleLowPass::process(float input) {
  state_ += coefficient_ * (input - state_);
  return state_;
}

}  // namespace music
