#pragma once

#include <cstddef>
#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// How far each frame is pushed down by the kick, from 0 (not at all) to 1 (fully): the
// "pumping" of dance music. It dips over 5 ms before each kick and recovers along a
// half cosine over `recoverySeconds`.
MonoBuffer kickDucking(std::span<const Hit> kicks, std::size_t frames, double recoverySeconds);

// Scales a stem by 1 - depth * ducking.
void applyDucking(StereoBuffer& stem, const MonoBuffer& ducking, float depth);
void applyDucking(MonoBuffer& stem, const MonoBuffer& ducking, float depth);

}  // namespace music
