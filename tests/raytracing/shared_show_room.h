#pragma once
// The show's room for the tests that trace it: built once per test program, since loading
// the show's content takes a while, and rebuilt per show time with ShowRoom::buildFrame.

#include <cstdint>
#include <vector>

#include "../../tools/bench/show_room.h"

namespace raytracing_test {

// The room every test of the program shares, its effect targets painted (see paintEffectTargets).
bench::ShowRoom& sharedShowRoom();

// Paints the effect targets, which light the room's screens, with colours that vary across
// each screen, as the shared room's are.
void paintEffectTargets(bench::ShowRoom& room);

// The ray-tracing output images of the room's last dispatch, as half-float texels.
using Images = std::vector<std::vector<std::uint16_t>>;
Images outputImages(const bench::ShowRoom& room);

}  // namespace raytracing_test
