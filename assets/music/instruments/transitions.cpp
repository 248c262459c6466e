/*
 * Builds transition sounds from filtered noise, with a falling sine added for impacts. Noise
 * generators with fixed seeds outlive the loops, so successive sounds continue one repeatable
 * sequence, while filters and control counters start afresh for each sound. Progress runs from 0
 * to about 1 over a sweep or whoosh; a length of zero renders no frames, so the division by it is
 * not reached.
 */
#include "assets/music/instruments/transitions.h"

#include <cmath>
#include <numbers>

#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/random.h"
#include "assets/music/instruments/sound.h"

namespace music {

void renderRisers(std::span<const Sweep> sweeps, StereoBuffer& out) {
  Random leftNoise(71);
  Random rightNoise(73);
  for (const Sweep& sweep : sweeps) {
    StateVariableFilter leftBand(250.0, 2.5);
    StateVariableFilter rightBand(250.0, 2.5);
    ControlRate control;
    addStereoSound(out, sweep.start, sweep.length, [&](double t) {
      const double progress = t / sweep.length;
      if (control.due()) {
        // Exponential, so the band climbs evenly in octaves: 250 Hz at the start, 1500 Hz halfway,
        // close to 9000 Hz at the end.
        const double cutoff = 250.0 * std::pow(36.0, progress);
        leftBand.setCutoff(cutoff);
        rightBand.setCutoff(cutoff * 1.05);
      }
      const double level = sweep.level * progress * progress;
      return StereoSample{static_cast<float>(leftBand.bandPass(leftNoise.bipolar()) * level),
                          static_cast<float>(rightBand.bandPass(rightNoise.bipolar()) * level)};
    });
  }
}

void renderWhooshes(std::span<const Whoosh> whooshes, StereoBuffer& out) {
  Random noise(75);
  for (const Whoosh& whoosh : whooshes) {
    StateVariableFilter band(400.0, 1.5);
    ControlRate control;
    addStereoSound(out, whoosh.start, whoosh.length, [&](double t) {
      const double progress = t / whoosh.length;
      // Zero at the start and near zero at the end, so the sound fades in and out by itself. A
      // quarter of the way in, its square is 0.5 and the band sits at 2200 Hz.
      const double swell = std::sin(std::numbers::pi * progress);
      if (control.due()) {
        band.setCutoff(400.0 + 3600.0 * swell * swell);
      }
      const auto pan =
          static_cast<float>(whoosh.panFrom + (whoosh.panTo - whoosh.panFrom) * progress);
      const PanGains gains = panGains(pan);
      const auto sample =
          static_cast<float>(band.bandPass(noise.bipolar()) * swell * swell * whoosh.level);
      return StereoSample{sample * gains.left, sample * gains.right};
    });
  }
}

void renderImpacts(std::span<const Hit> hits, MonoBuffer& out) {
  Random noise(79);
  for (const Hit& hit : hits) {
    double phase = 0.0;
    OnePoleLowPass thudTone(250.0);
    addSound(out, hit.time, 3.0, [&](double t) {
      // Phase counts cycles and accumulates the current frequency, which glides from 70 Hz towards
      // 30 Hz. Multiplying the changing frequency by t instead would give the wrong pitch.
      phase += (30.0 + 40.0 * std::exp(-t / 0.35)) / kSampleRate;
      const double boom = std::sin(2.0 * std::numbers::pi * phase) * std::exp(-t / 0.8);
      const double thud = thudTone.process(noise.bipolar()) * std::exp(-t / 0.15);
      // A 3 ms ramp from zero keeps the onset from clicking.
      const double attack = std::fmin(t / 0.003, 1.0);
      return static_cast<float>((boom + 2.0 * thud) * attack * hit.velocity);
    });
  }
}

}  // namespace music
