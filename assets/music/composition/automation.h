#pragma once

#include "assets/music/dsp/curve.h"

// Parameters of the arrangement that change over the piece.
namespace music {

// Level of the pad, 0 to 1.
const Curve& padLevel();
// Cutoff of the pad's low pass, in Hz.
const Curve& padCutoffHz();
// How far the arpeggio's filter opens at each note, 0 to 1.
const Curve& pluckBrightness();

}  // namespace music
