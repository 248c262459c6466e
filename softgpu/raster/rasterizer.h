#pragma once
// Draws a triangle list of shaded vertices: clipping, setup, and rasterisation in tiles of
// the target spread over all cores. Every pixel is produced by one task, which visits the
// triangles in submission order, so the picture does not depend on the thread count.

#include <span>

#include "softgpu/program.h"
#include "softgpu/raster/raster_state.h"

namespace softgpu {

// `vertices` holds three shaded vertices per triangle.
void drawTriangleList(const RasterState& state, std::span<const VertexOutput> vertices);

}  // namespace softgpu
