/*
 * Shapes a continuous metallic source into hats and crashes with decaying envelopes. The source
 * runs on from hit to hit, so repeated hits are not identical copies, and adding a closed hat also
 * changes the noise that later hats receive.
 */
#include "assets/music/instruments/cymbals.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/oscillators.h"
#include "assets/music/dsp/random.h"
#include "assets/music/instruments/sound.h"

namespace music {
namespace {

constexpr std::array<double, 6> kMetalFrequencies = {263.0, 400.0, 421.0, 531.0, 588.0, 807.0};

// Noise and square-wave metal through a high pass: the raw material of every cymbal.
class Metal {
 public:
  Metal(std::uint64_t seed, double highPassHz) : noise_(seed), highPass_(highPassHz, 0.9) {
    double phase = 0.1;
    for (double frequency : kMetalFrequencies) {
      // The scaled fundamentals run from about 421 to 1291 Hz, far below the high pass, so mainly
      // their upper harmonics are heard. Spread start phases keep the edges from lining up at
      // first.
      squares_.emplace_back(frequency * 1.6, 0.5, phase);
      phase += 0.37;
    }
  }

  float next() {
    float metal = 0.0f;
    for (PulseOscillator& square : squares_) {
      metal += square.next();
    }
    return highPass_.highPass(0.12f * metal + 0.6f * noise_.bipolar());
  }

 private:
  Random noise_;
  StateVariableFilter highPass_;
  std::vector<PulseOscillator> squares_;
};

void renderHat(const Hit& hit, double decaySeconds, PanGains pan, Metal& metal, StereoBuffer& out) {
  // After five decay times the level is down to 0.7%, so the cut is hardly audible; a closed hat
  // lasts 0.11 s.
  addStereoSound(out, hit.time, decaySeconds * 5.0, [&](double t) {
    const auto sample =
        static_cast<float>(metal.next() * std::exp(-t / decaySeconds) * hit.velocity);
    return StereoSample{sample * pan.left, sample * pan.right};
  });
}

}  // namespace

void renderHats(std::span<const Hit> closed, std::span<const Hit> open, StereoBuffer& out) {
  Metal metal(51, 7000.0);
  for (const Hit& hit : closed) {
    renderHat(hit, 0.022, panGains(0.3f), metal, out);
  }
  for (const Hit& hit : open) {
    renderHat(hit, 0.08, panGains(-0.25f), metal, out);
  }
}

void renderCrashes(std::span<const Hit> hits, StereoBuffer& out) {
  // Different seeds separate the noise of the two sides, while their squares stay in step and sit
  // in the centre.
  Metal leftMetal(61, 4500.0);
  Metal rightMetal(67, 4500.0);
  for (const Hit& hit : hits) {
    addStereoSound(out, hit.time, 4.0, [&](double t) {
      const double envelope = std::fmin(t / 0.002, 1.0) * std::exp(-t / 0.9) * hit.velocity;
      return StereoSample{static_cast<float>(leftMetal.next() * envelope),
                          static_cast<float>(rightMetal.next() * envelope)};
    });
  }
}

}  // namespace music
