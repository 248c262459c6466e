#pragma once
// Rasterises a run of draws that share targets, viewport and scissor, in two spreads over the
// cores in all: one in which each block of a draw's triangles shades the vertices it uses,
// takes them to screen space, sets the triangles up and bins them into tiles; and one in which
// each tile visits its triangles, draw after draw in submission order. Every pixel sees the
// very operations, in the same order, that drawing the draws one after the other gives.

#include <cstddef>
#include <cstdint>
#include <span>

#include "softgpu/raster/raster_state.h"
#include "softgpu/raster/target_fill.h"
#include "softgpu/shading/program.h"

namespace softgpu {

// Shades a draw's vertices.
class VertexSource {
 public:
  // Shades vertices first.. into output[0..count).
  virtual void shade(std::uint32_t first, std::size_t count, VertexOutput* output) const = 0;

 protected:
  ~VertexSource() = default;
};

struct RunDraw {
  const RasterState* state;
  const VertexSource* vertices;
  std::uint32_t firstVertex;
  std::span<const std::uint32_t> corners;  // three per triangle, counted from firstVertex
  std::uint32_t instances;
};

// `fills` are clears of the run's targets that come before its draws. When the run's pixel
// rectangle covers a fill's whole target, each tile is filled just before its triangles are
// drawn (every tile, whether a triangle reaches it or not); other fills are done first, over
// their whole targets.
void drawRun(std::span<const RunDraw> draws, std::span<const TargetFill> fills = {});

}  // namespace softgpu
