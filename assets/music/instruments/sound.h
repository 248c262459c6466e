#pragma once

#include <cmath>
#include <cstddef>

#include "assets/music/dsp/sample_rate.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Slowly changing parameters (filter cutoffs, pitch bends) are recomputed once every
// kControlInterval samples instead of every sample: far cheaper, and the steps of a third
// of a millisecond are inaudible.
constexpr std::size_t kControlInterval = 16;

class ControlRate {
 public:
  bool due() { return count_++ % kControlInterval == 0; }

 private:
  std::size_t count_ = 0;
};

inline std::size_t frameAt(double seconds) {
  return static_cast<std::size_t>(std::lround(std::fmax(seconds, 0.0) * kSampleRate));
}

struct StereoSample {
  float left;
  float right;
};

// Adds a sound that starts at `startSeconds` and lasts `lengthSeconds`: `render(t)` gives
// the sample at t seconds into the sound. Whatever falls past the buffer's end is dropped.
template <typename Render>
void addSound(MonoBuffer& out, double startSeconds, double lengthSeconds, Render&& render) {
  const std::size_t first = frameAt(startSeconds);
  const std::size_t count = frameAt(lengthSeconds);
  for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
    out[first + i] += render(static_cast<double>(i) / kSampleRate);
  }
}

template <typename Render>
void addStereoSound(StereoBuffer& out, double startSeconds, double lengthSeconds, Render&& render) {
  const std::size_t first = frameAt(startSeconds);
  const std::size_t count = frameAt(lengthSeconds);
  for (std::size_t i = 0; i < count && first + i < out.frames(); ++i) {
    const StereoSample sample = render(static_cast<double>(i) / kSampleRate);
    out.left[first + i] += sample.left;
    out.right[first + i] += sample.right;
  }
}

}  // namespace music
