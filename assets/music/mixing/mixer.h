#pragma once

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Renders every instrument of the score and mixes them: levels and pans, kick ducking,
// sends into a ping-pong delay and a room reverb, and the final fade to silence. The
// result is in float at an arbitrary level; mastering sets the loudness.
StereoBuffer mixPiece(const Score& score);

}  // namespace music
