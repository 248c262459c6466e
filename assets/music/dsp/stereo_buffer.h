#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace music {

using MonoBuffer = std::vector<float>;

// Gains of the two channels for a position between hard left (-1) and hard right (+1);
// equal power, so a sound keeps its loudness wherever it sits.
struct PanGains {
  float left;
  float right;
};

inline PanGains panGains(float pan) {
  const double angle = (static_cast<double>(pan) + 1.0) * std::numbers::pi / 4.0;
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

struct StereoBuffer {
  std::vector<float> left;
  std::vector<float> right;

  explicit StereoBuffer(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}

  std::size_t frames() const { return left.size(); }

  void add(std::size_t frame, float sample, PanGains gains) {
    left[frame] += sample * gains.left;
    right[frame] += sample * gains.right;
  }

  void mix(const StereoBuffer& other, float gain) {
    for (std::size_t i = 0; i < frames(); ++i) {
      left[i] += other.left[i] * gain;
      right[i] += other.right[i] * gain;
    }
  }

  void mix(const MonoBuffer& mono, PanGains gains) {
    for (std::size_t i = 0; i < frames(); ++i) {
      add(i, mono[i], gains);
    }
  }
};

}  // namespace music
