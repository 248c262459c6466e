#pragma once
// A triangle in screen space, ready to rasterise: vertices on the 1/256-pixel grid, integer
// edge functions with the top-left fill rule folded in, and the values to interpolate.

#include <cstdint>

#include "softgpu/program.h"
#include "softgpu/raster/raster_state.h"

namespace softgpu {

inline constexpr int subpixelBits = 8;

// Varyings are interpolated in blocks of four; the padding beyond a program's count is zero.
constexpr int varyingBlocks(int varyingCount) {
  return (varyingCount + 3) / 4;
}

struct SetupTriangle {
  // Edge i (opposite vertex i) at a point (X, Y) on the subpixel grid: a*X + b*Y + c. The
  // point is inside when every value exceeds -bias, that is >= 0 on a top or left edge and
  // > 0 on the others.
  std::int64_t a[3], b[3], c[3];
  std::int64_t bias[3];
  float inverseArea;
  // Pixel bounds, inclusive, already limited to the viewport, scissor and target.
  int minX, minY, maxX, maxY;
  float depth[3];  // viewport depth
  float inverseW[3];
  bool constantW;                  // all three vertices share one clip w
  float w;                         // that w, when constant
  float varyings[3][maxVaryings];  // each divided by its vertex's clip w
};

// The pixel rectangle a draw may touch: viewport, scissor and target together.
struct PixelBounds {
  int minX, minY, maxX, maxY;  // inclusive; empty when max < min
};

// Sets up the triangle of three clipped vertices; false when it covers no pixel centre
// (degenerate, culled, outside the bounds or not finite).
bool setupTriangle(const VertexOutput& v0, const VertexOutput& v1, const VertexOutput& v2,
                   const RasterState& state, const PixelBounds& bounds, SetupTriangle& out);

}  // namespace softgpu
