#pragma once

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

struct DelaySettings {
  double delaySeconds;
  float feedback;       // share of each echo fed into the next, below 1
  double toneCutoffHz;  // each repeat is darker than the one before
};

// Ping-pong echo: the send enters the left line, every repeat crosses to the other side.
// Returns the echoes only.
StereoBuffer pingPongDelay(const StereoBuffer& send, const DelaySettings& settings);

}  // namespace music
