/*
 * Measures how loud a mix is and how high its peaks reach. For loudness, each channel is filtered
 * and its power summed in short steps, the steps are combined into overlapping blocks, and two
 * gating passes choose which blocks count. For peaks, the sample maximum is found first and then
 * refined by interpolating around loud samples. Averages are taken on linear power, and decibels
 * serve for the gates and the result.
 */
#include "assets/music/mastering/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "assets/music/dsp/sample_rate.h"

namespace music {
namespace {

constexpr double kAbsoluteGate = -70.0;
// An offset in LU from the first-pass loudness, unlike the absolute gate, which is a level.
constexpr double kRelativeGate = -10.0;
constexpr double kLoudnessOffset = -0.691;

// Second-order filter with coefficients already divided by a0. It remembers the last two inputs
// and outputs, so every channel and stage needs its own instance, fed in sample order. The
// factories below fill the five coefficients by position and leave the history at zero.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  double process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K-weighting filter (a high shelf modelling the head, then a high
// pass), derived for our sample rate from their analogue prototypes.
Biquad headShelf() {
  // The tangent pre-warps the corner frequency so that it lands in the right place after the
  // bilinear transform.
  const double k = std::tan(std::numbers::pi * 1681.974450955533 / kSampleRate);
  const double q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  // Gain works out as 1 at 0 Hz and vh, about 1.585 or +4 dB, at the top of the band.
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad lowCut() {
  const double k = std::tan(std::numbers::pi * 38.13547087602444 / kSampleRate);
  const double q = 0.5003270373238773;
  const double a0 = 1.0 + k / q + k * k;
  // The numerator sums to zero, which blocks a constant offset. It is left undivided by a0, as
  // BS.1770 gives 1, -2, 1 for this stage.
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// Squared K-weighted samples of one channel, summed per 100 ms step.
std::vector<double> weightedPowerPerStep(const std::vector<float>& channel, std::size_t step) {
  Biquad shelf = headShelf();
  Biquad highPass = lowCut();
  // Integer division drops an incomplete last step: 10000 samples with a step of 4410 give two
  // sums, and the last 1180 samples are ignored.
  std::vector<double> sums(channel.size() / step, 0.0);
  for (std::size_t i = 0; i < sums.size() * step; ++i) {
    const double weighted = highPass.process(shelf.process(channel[i]));
    sums[i / step] += weighted * weighted;
  }
  return sums;
}

// The floor keeps log10 away from zero, so silence gives about -300.7 instead of minus infinity.
double blockLoudness(double meanPower) {
  return kLoudnessOffset + 10.0 * std::log10(std::max(meanPower, 1e-30));
}

// Averages the power of blocks strictly louder than the gate. A result of 0 means that none
// passed, since a passing block has positive power; integratedLoudness relies on this.
double gatedMean(const std::vector<double>& blockPowers, double gate) {
  double sum = 0.0;
  std::size_t count = 0;
  for (double power : blockPowers) {
    if (blockLoudness(power) > gate) {
      sum += power;
      ++count;
    }
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// Four-times oversampling: the value at a fraction of the way from sample i to i + 1.
class Interpolator {
 public:
  static constexpr int kHalfTaps = 8;
  static constexpr int kPhases = 4;

  Interpolator() {
    // Phase 0 is the sample itself and is left out; including it would make x zero at tap 0 and
    // divide zero by zero.
    for (int phase = 1; phase < kPhases; ++phase) {
      const double fraction = static_cast<double>(phase) / kPhases;
      for (int tap = -kHalfTaps + 1; tap <= kHalfTaps; ++tap) {
        const double x = fraction - tap;
        const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        // Hann window that reaches zero at x = ±8; x stays within ±7.75, so the outermost taps
        // still count a little.
        const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * x / kHalfTaps));
        weights_[phase - 1][tap + kHalfTaps - 1] = sinc * window;
      }
    }
  }

  // Needs i >= kHalfTaps - 1 and i + kHalfTaps < samples.size(), or the taps leave the buffer; the
  // loop in channelTruePeak keeps to that.
  double peakBetween(const std::vector<float>& samples, std::size_t i) const {
    double peak = 0.0;
    for (const auto& weights : weights_) {
      // Taps run over samples i - kHalfTaps + 1 ... i + kHalfTaps.
      const std::size_t first = i + 1 - kHalfTaps;
      double value = 0.0;
      for (std::size_t tap = 0; tap < weights.size(); ++tap) {
        value += weights[tap] * samples[first + tap];
      }
      peak = std::max(peak, std::abs(value));
    }
    return peak;
  }

 private:
  std::array<std::array<double, 2 * kHalfTaps>, kPhases - 1> weights_{};
};

double channelTruePeak(const std::vector<float>& samples, const Interpolator& interpolator) {
  double peak = 0.0;
  for (float sample : samples) {
    peak = std::max(peak, static_cast<double>(std::abs(sample)));
  }
  // Between two samples the wave can only rise a few dB above them, so only loud
  // neighbourhoods need the interpolator.
  const double threshold = peak * 0.5;
  const std::size_t margin = Interpolator::kHalfTaps;
  // Buffers of 16 samples or fewer skip this loop and yield the plain sample peak.
  for (std::size_t i = margin; i + margin < samples.size(); ++i) {
    if (std::max(std::abs(samples[i]), std::abs(samples[i + 1])) > threshold) {
      peak = std::max(peak, interpolator.peakBetween(samples, i));
    }
  }
  return peak;
}

}  // namespace

double toDecibels(double linear) {
  // Amplitude takes a factor of 20 where power takes 10. The floor caps silence at -240 dB.
  return 20.0 * std::log10(std::max(linear, 1e-12));
}

double fromDecibels(double decibels) {
  return std::pow(10.0, decibels / 20.0);
}

double integratedLoudness(const StereoBuffer& audio) {
  const auto step = static_cast<std::size_t>(kSampleRate / 10.0);
  const std::vector<double> left = weightedPowerPerStep(audio.left, step);
  const std::vector<double> right = weightedPowerPerStep(audio.right, step);
  std::vector<double> blockPowers;
  // Four 100 ms steps make a block, and moving on by one step gives the 75 % overlap. Audio
  // shorter than four steps yields no block and so returns the absolute gate.
  for (std::size_t first = 0; first + 4 <= left.size(); ++first) {
    double sum = 0.0;
    for (std::size_t i = first; i < first + 4; ++i) {
      sum += left[i] + right[i];
    }
    blockPowers.push_back(sum / static_cast<double>(4 * step));
  }
  const double ungated = gatedMean(blockPowers, kAbsoluteGate);
  if (ungated == 0.0) {
    return kAbsoluteGate;
  }
  // If the first pass gives -14, the second gate is -24. The loudest block is never below the
  // first mean, so the second pass cannot come out empty.
  const double relativeGate = blockLoudness(ungated) + kRelativeGate;
  return blockLoudness(gatedMean(blockPowers, std::max(kAbsoluteGate, relativeGate)));
}

double truePeak(const StereoBuffer& audio) {
  const Interpolator interpolator;
  return std::max(channelTruePeak(audio.left, interpolator),
                  channelTruePeak(audio.right, interpolator));
}

}  // namespace music
