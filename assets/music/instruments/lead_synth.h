#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Lead: two saws detuned apart and panned apart, a pulse an octave below, a delayed
// vibrato and a low pass that opens at the attack.
void renderLead(std::span<const Note> notes, StereoBuffer& out);

}  // namespace music
