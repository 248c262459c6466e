#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/curve.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Pad: five detuned saws per note spread across the stereo field (a "supersaw"), slow
// attack and long release, through a low pass that follows `cutoffHz` over show time.
void renderPad(std::span<const Note> notes, const Curve& cutoffHz, StereoBuffer& out);

}  // namespace music
