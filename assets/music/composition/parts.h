#pragma once

#include "assets/music/composition/score.h"

// The parts of the score, each written by its own composer function.
namespace music {

void composeDrums(Score& score);
void composeEffects(Score& score);
void composeBass(Score& score);
void composePad(Score& score);
void composeArpeggio(Score& score);
void composeLead(Score& score);
void composeBounces(Score& score);

}  // namespace music
