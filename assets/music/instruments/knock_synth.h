#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Knock: a tuned wooden "bonk" (a sine that drops into pitch, with an inharmonic
// overtone, like a marimba bar), for the bounces of the ball; each at its note's pan.
void renderKnocks(std::span<const Note> notes, StereoBuffer& out);

}  // namespace music
