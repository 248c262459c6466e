#pragma once

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Look-ahead peak limiter: the gain starts to fall 1.5 ms before a sample would pass
// `ceiling` (linear), reaches the needed reduction exactly there, and recovers over about
// 100 ms. Both channels get the same gain, so the stereo image stays put.
void limitPeaks(StereoBuffer& audio, float ceiling);

}  // namespace music
