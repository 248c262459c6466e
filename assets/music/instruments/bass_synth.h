#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Bass: a saw and a sine of the same pitch through a low pass whose cutoff snaps open at
// each note and closes quickly, a little saturated; mono, for the centre.
void renderBass(std::span<const Note> notes, MonoBuffer& out);

}  // namespace music
