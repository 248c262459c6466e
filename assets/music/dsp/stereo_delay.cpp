/*
 * Echoes a send through two ring buffers that feed each other. With a feedback of 0.5 and before
 * tone filtering, a centred click of 1 returns as 1 on the left after one delay, 0.5 on the right
 * after two and 0.25 on the left after three.
 */
#include "assets/music/dsp/stereo_delay.h"

#include <cstddef>
#include <vector>

#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/sample_rate.h"

namespace music {

StereoBuffer pingPongDelay(const StereoBuffer& send, const DelaySettings& settings) {
  const auto length = static_cast<std::size_t>(settings.delaySeconds * kSampleRate);
  std::vector<float> leftLine(length, 0.0f);
  std::vector<float> rightLine(length, 0.0f);
  OnePoleLowPass toneIntoLeft(settings.toneCutoffHz);
  OnePoleLowPass toneIntoRight(settings.toneCutoffHz);
  StereoBuffer echoes(send.frames());
  std::size_t index = 0;
  for (std::size_t i = 0; i < send.frames(); ++i) {
    // Read both lines before writing either, since the writes below overwrite this slot.
    const float leftEcho = leftLine[index];
    const float rightEcho = rightLine[index];
    const float input = 0.5f * (send.left[i] + send.right[i]);
    leftLine[index] = input + toneIntoLeft.process(rightEcho) * settings.feedback;
    rightLine[index] = toneIntoRight.process(leftEcho) * settings.feedback;
    echoes.left[i] = leftEcho;
    echoes.right[i] = rightEcho;
    index = (index + 1) % length;
  }
  return echoes;
}

}  // namespace music
