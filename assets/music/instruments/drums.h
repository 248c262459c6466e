#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Kick: a sine whose pitch falls from about 170 Hz to 48 Hz, with a short click on top.
void renderKicks(std::span<const Hit> hits, MonoBuffer& out);
// Clap: three quick bursts of band-passed noise and a short tail.
void renderClaps(std::span<const Hit> hits, MonoBuffer& out);
// Snare: a pitched body under bright noise; used for rolls and fills.
void renderSnares(std::span<const Hit> hits, MonoBuffer& out);

}  // namespace music
