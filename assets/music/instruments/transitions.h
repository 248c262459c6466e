#pragma once

#include <span>

#include "assets/music/composition/score.h"
#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Riser: noise through a band pass that sweeps from 250 Hz to 9 kHz while it swells;
// independent noise on each side makes it wide.
void renderRisers(std::span<const Sweep> sweeps, StereoBuffer& out);
// Whoosh: band-passed noise whose band and level rise and fall once, panned along the way.
void renderWhooshes(std::span<const Whoosh> whooshes, StereoBuffer& out);
// Impact: a deep falling boom with a dull thud, for the arrivals of new sections.
void renderImpacts(std::span<const Hit> hits, MonoBuffer& out);

}  // namespace music
