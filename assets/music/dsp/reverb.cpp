/*
 * Adds a room tail by feeding one mono sum of the send through two channels that differ only in
 * their delay lengths. In each channel the combs run side by side and build the decaying echoes,
 * and the all-passes then run in series to thicken them. All delay lines start silent and live for
 * one call, and the tail is cut at the length of the send.
 */
#include "assets/music/dsp/reverb.h"

#include <array>
#include <cstddef>
#include <vector>

#include "assets/music/dsp/sample_rate.h"

namespace music {
namespace {

// Delays in samples, 1116 being about 25 ms; they differ so that the combs' echoes do not pile up
// at the same moments.
constexpr std::array<std::size_t, 8> kCombLengths = {1116, 1188, 1277, 1356,
                                                     1422, 1491, 1557, 1617};
constexpr std::array<std::size_t, 4> kAllPassLengths = {556, 441, 341, 225};
constexpr std::size_t kStereoSpread = 23;
// Kept small because eight combs are summed and each builds up its own feedback.
constexpr float kInputGain = 0.015f;

class DampedComb {
 public:
  explicit DampedComb(std::size_t length) : line_(length, 0.0f) {}

  float process(float input, float feedback, float damping) {
    const float output = line_[index_];
    // A low pass inside the loop: highs lose more on every round, and a damping of 0 leaves the
    // echo unchanged.
    filterState_ = output * (1.0f - damping) + filterState_ * damping;
    line_[index_] = input + filterState_ * feedback;
    index_ = (index_ + 1) % line_.size();
    return output;
  }

 private:
  std::vector<float> line_;
  std::size_t index_ = 0;
  float filterState_ = 0.0f;
};

class AllPass {
 public:
  explicit AllPass(std::size_t length) : line_(length, 0.0f) {}

  // An input of 1 leaves as -1 at once, then as 1, 0.5, 0.25 at multiples of the line length.
  float process(float input) {
    const float delayed = line_[index_];
    line_[index_] = input + delayed * 0.5f;
    index_ = (index_ + 1) % line_.size();
    return delayed - input;
  }

 private:
  std::vector<float> line_;
  std::size_t index_ = 0;
};

// One side of the room: parallel combs into serial all-passes.
class ReverbChannel {
 public:
  explicit ReverbChannel(std::size_t spread) {
    for (std::size_t length : kCombLengths) {
      combs_.emplace_back(length + spread);
    }
    for (std::size_t length : kAllPassLengths) {
      allPasses_.emplace_back(length + spread);
    }
  }

  float process(float input, const ReverbSettings& settings) {
    float sum = 0.0f;
    for (DampedComb& comb : combs_) {
      sum += comb.process(input, settings.roomSize, settings.damping);
    }
    for (AllPass& allPass : allPasses_) {
      sum = allPass.process(sum);
    }
    return sum;
  }

 private:
  std::vector<DampedComb> combs_;
  std::vector<AllPass> allPasses_;
};

}  // namespace

StereoBuffer reverberate(const StereoBuffer& send, const ReverbSettings& settings) {
  const std::size_t frames = send.frames();
  const auto preDelay = static_cast<std::size_t>(settings.preDelaySeconds * kSampleRate);
  ReverbChannel left(0);
  ReverbChannel right(kStereoSpread);
  StereoBuffer wet(frames);
  // Starting at the pre-delay keeps the unsigned index from going below zero; a pre-delay longer
  // than the send gives silence.
  for (std::size_t i = preDelay; i < frames; ++i) {
    const float input = (send.left[i - preDelay] + send.right[i - preDelay]) * kInputGain;
    wet.left[i] = left.process(input, settings);
    wet.right[i] = right.process(input, settings);
  }
  return wet;
}

}  // namespace music
