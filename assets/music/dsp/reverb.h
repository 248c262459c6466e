#pragma once

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

struct ReverbSettings {
  double preDelaySeconds;
  float roomSize;  // feedback of the comb filters, 0 to 1
  float damping;   // high-frequency loss per pass, 0 to 1
};

// Schroeder-Moorer room (eight damped combs and four all-passes per side, the classic
// Freeverb layout). The right side uses slightly longer delays, so the tail is wide and
// decorrelated even for a centred source. Returns the wet signal only.
StereoBuffer reverberate(const StereoBuffer& send, const ReverbSettings& settings);

}  // namespace music
