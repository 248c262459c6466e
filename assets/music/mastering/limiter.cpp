#include "assets/music/mastering/limiter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "assets/music/dsp/sample_rate.h"

namespace music {
namespace {

constexpr std::size_t kLookAhead = 64;
constexpr double kReleaseSeconds = 0.1;

std::vector<float> neededGain(const StereoBuffer& audio, float ceiling) {
  std::vector<float> gains(audio.frames());
  for (std::size_t i = 0; i < gains.size(); ++i) {
    const float peak = std::max(std::abs(audio.left[i]), std::abs(audio.right[i]));
    gains[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  return gains;
}

// Smallest value in [i, i + window) for every i (monotonic queue).
std::vector<float> forwardMinimum(const std::vector<float>& values, std::size_t window) {
  std::vector<float> minima(values.size());
  std::deque<std::size_t> candidates;
  for (std::size_t j = values.size(); j-- > 0;) {
    while (!candidates.empty() && values[candidates.back()] >= values[j]) {
      candidates.pop_back();
    }
    candidates.push_back(j);
    while (candidates.front() >= j + window) {
      candidates.pop_front();
    }
    minima[j] = values[candidates.front()];
  }
  return minima;
}

// Falls at once, rises slowly: never above its input.
void smoothRelease(std::vector<float>& gains) {
  const auto rise = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * kSampleRate)));
  float state = 1.0f;
  for (float& gain : gains) {
    state = gain < state ? gain : state + (gain - state) * rise;
    gain = state;
  }
}

// Mean over [i - window + 1, i]: turns the steps into ramps that still reach each minimum
// on time, because every value in the window is already at or below it.
void averageBackwards(std::vector<float>& gains, std::size_t window) {
  std::vector<float> averaged(gains.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < gains.size(); ++i) {
    sum += gains[i];
    if (i >= window) {
      sum -= gains[i - window];
    }
    const std::size_t count = std::min(i + 1, window);
    averaged[i] = static_cast<float>(sum / static_cast<double>(count));
  }
  gains = std::move(averaged);
}

}  // namespace

void limitPeaks(StereoBuffer& audio, float ceiling) {
  std::vector<float> gains = forwardMinimum(neededGain(audio, ceiling), kLookAhead);
  smoothRelease(gains);
  averageBackwards(gains, kLookAhead);
  for (std::size_t i = 0; i < audio.frames(); ++i) {
    audio.left[i] *= gains[i];
    audio.right[i] *= gains[i];
  }
}

}  // namespace music
