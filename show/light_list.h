#pragma once
// The nine light points the ray tracing probes from every shaded hit: the centres of the
// eight screens, then one point above the room. They never move.

#include <array>
#include <vector>

#include "core/types.h"

namespace show {

// The frame's light points in the order the scene adds them.
using LightList = std::vector<core::Float4>;

inline constexpr std::size_t lightPointCount = 9;

// Point i sits at the centre of screen i.
inline constexpr std::array<core::Float4, 8> screenLightPoints{{
    {-8.3f, 6.43f, -1.35f, 1.0f},
    {-8.3f, 6.43f, -9.15f, 1.0f},
    {-8.3f, 6.43f, -17.55f, 1.0f},
    {8.3f, 6.43f, -1.35f, 1.0f},
    {8.3f, 6.43f, -9.15f, 1.0f},
    {8.3f, 6.43f, -17.55f, 1.0f},
    {3.8f, 6.43f, 7.25f, 1.0f},
    {-3.8f, 6.43f, 7.25f, 1.0f},
}};

// Above the room, added after the ceiling panel; its w is 0.
inline constexpr core::Float4 ceilingLightPoint{0.0f, 14.0f, 0.5f, 0.0f};

}  // namespace show
