#pragma once
// One value written over every texel of a target: what a clear does. Either over the whole
// target (or some of its rectangles) at once, rows shared out over the cores; or by a run of
// draws a tile at a time, just before the tile's triangles, so that the tile is written into
// the caches its draws then read instead of going out to memory and back.

#include <array>
#include <cstddef>
#include <span>

#include "softgpu/raster/raster_state.h"

namespace softgpu {

class Resource;

struct TargetFill {
  Resource* resource = nullptr;
  std::array<std::byte, 16> texel{};  // the value as the target stores it
  std::size_t texelSize = 0;
};

// A colour in the target's format, every channel written.
TargetFill colourFill(Resource& target, const float colour[4]);
TargetFill depthFill(Resource& depthBuffer, float depth);

// Over the rectangles (clipped to the resource), or all of it when there are none.
void fillTexels(const TargetFill& fill, std::span<const Rect> rects);
// Over texels x0..x1, y0..y1 (inclusive), which lie inside the resource.
void fillTexelRect(const TargetFill& fill, int x0, int y0, int x1, int y1);

}  // namespace softgpu
