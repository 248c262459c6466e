#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/curve.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Pluck for the arpeggio: saw and narrow pulse through a resonant low pass that opens at
// the attack and closes within tens of milliseconds; `brightness` (0 to 1 over show time)
// scales how far it opens. Each note sits at its own pan.
void renderPlucks(std::span<const Note> notes, const Curve& brightness, StereoBuffer& out);

}  // namespace music
