/*
 * Synthesizes the drums from decaying sines and filtered noise. Each renderer seeds one noise
 * source and lets it run through its hits in order, so the result is repeatable while the hits
 * still vary; phases and filters start afresh for each hit.
 */
#include "assets/music/instruments/drums.h"

#include <cmath>
#include <numbers>

#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/random.h"
#include "assets/music/instruments/sound.h"

namespace music {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

void renderKicks(std::span<const Hit> hits, MonoBuffer& out) {
  Random noise(11);
  for (const Hit& hit : hits) {
    double phase = 0.0;
    OnePoleLowPass clickTone(3000.0);
    addSound(out, hit.time, 0.5, [&](double t) {
      const double frequency = 48.0 + 125.0 * std::exp(-t / 0.03);
      // Summing the phase step by step keeps the wave continuous while its frequency falls, from
      // 173 Hz at the start to about 94 Hz after 30 ms.
      phase += frequency / kSampleRate;
      const double attack = std::fmin(t / 0.0015, 1.0);
      const double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.28) * attack;
      const double click = clickTone.process(noise.bipolar()) * std::exp(-t / 0.004);
      // Dividing by tanh(1.8) brings a body peak of 1 back to 1 after saturation; the click is
      // added unsaturated.
      const double shaped = std::tanh(1.8 * body) / std::tanh(1.8) + 0.6 * click;
      return static_cast<float>(shaped * hit.velocity);
    });
  }
}

void renderClaps(std::span<const Hit> hits, MonoBuffer& out) {
  Random noise(23);
  for (const Hit& hit : hits) {
    StateVariableFilter band(1250.0, 1.4);
    addSound(out, hit.time, 0.4, [&](double t) {
      // The tail starts together with the third burst. Each burst has dropped to about 9% when the
      // next arrives 11 ms later, which keeps them distinct.
      double envelope = t >= 0.022 ? std::exp(-(t - 0.022) / 0.11) : 0.0;
      for (double burst : {0.0, 0.011, 0.022}) {
        envelope += t >= burst ? std::exp(-(t - burst) / 0.0045) : 0.0;
      }
      const double sample = band.bandPass(noise.bipolar()) * envelope;
      return static_cast<float>(1.6 * sample * hit.velocity);
    });
  }
}

void renderSnares(std::span<const Hit> hits, MonoBuffer& out) {
  Random noise(37);
  for (const Hit& hit : hits) {
    StateVariableFilter bright(1800.0, 0.7);
    double phase = 0.0;
    addSound(out, hit.time, 0.3, [&](double t) {
      phase += (180.0 + 60.0 * std::exp(-t / 0.01)) / kSampleRate;
      const double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.05);
      const double rattle = bright.highPass(noise.bipolar()) * std::exp(-t / 0.09);
      return static_cast<float>((0.55 * body + 0.7 * rattle) * hit.velocity);
    });
  }
}

}  // namespace music
