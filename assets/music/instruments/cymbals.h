#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Hi-hats: six detuned square waves (the metallic ring of analogue drum machines) mixed
// with noise, high-passed; open hats ring longer. Closed and open sit on opposite sides.
void renderHats(std::span<const Hit> closed, std::span<const Hit> open, StereoBuffer& out);
// Crash: the same metal with a long decay, separate noise on each side for width.
void renderCrashes(std::span<const Hit> hits, StereoBuffer& out);

}  // namespace music
