/*
 * Turns three vertices into a SetupTriangle: integer edge functions, a clipped pixel box, and
 * per-vertex depth, 1/w and varyings. setupTriangle converts clipped vertices with toScreen and
 * passes them to setupScreenTriangle, which writes divided varyings into the caller's buffer,
 * while setupPointTriangle does the same work on shared points whose varyings are already divided.
 * Both take the sign of the area for culling first, then swap two vertices if needed so that the
 * area is positive, which the edge signs and the fill rule rely on. SetupTriangleList supplies
 * reusable storage for the results.
 */
#include "softgpu/raster/triangle_setup.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace softgpu {
namespace {

// Edge from a to b; with a positive triangle area and y pointing down, a top edge runs
// exactly to the right and a left edge runs upward.
void setupEdge(const ScreenVertex& a, const ScreenVertex& b, int i, SetupTriangle& out) {
  // The edge value at (X, Y) is dx * (Y - a.y) - dy * (X - a.x): zero along the edge and equal to
  // `area` at the opposite vertex.
  const std::int64_t dx = b.x - a.x;
  const std::int64_t dy = b.y - a.y;
  out.a[i] = static_cast<std::int32_t>(-dy);
  out.b[i] = static_cast<std::int32_t>(dx);
  out.c[i] = dy * a.x - dx * a.y;
  // Neighbouring triangles run along a shared edge in opposite directions, so just one of them
  // gets the bias and a pixel centre exactly on the edge is drawn once.
  const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
  out.bias[i] = topLeft ? 1 : 0;
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
  // Plain division truncates toward zero; this rounds down: -7 by 4 gives -((7 + 3) / 4) = -2, not
  // -1.
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The pixels from the subpixel coordinates low to high, as the form says.
std::pair<std::int64_t, std::int64_t> pixelRange(std::int64_t low, std::int64_t high,
                                                 TriangleBounds form) {
  constexpr std::int64_t scale = 1 << subpixelBits;
  if (form == TriangleBounds::TOUCHED_PIXELS) {
    return {low / scale, high / scale};
  }
  // Centre of pixel p: p * scale + scale / 2; the first at or after low, the last at or
  // before high.
  constexpr std::int64_t half = scale / 2;
  // The negated floor is a ceiling. Low 100 and high 700 give pixels 0 to 2 (centres 128, 384,
  // 640); low 129 and high 383 hold no centre and give the empty range 1 to 0, which clipPixelBox
  // rejects.
  return {-floorDiv(half - low, scale), floorDiv(high - half, scale)};
}

bool culled(CullMode mode, bool frontCounterClockwise, bool clockwise) {
  // With y pointing down, a positive area is clockwise on screen. Any mode other than BACK and
  // FRONT culls nothing.
  const bool front = clockwise != frontCounterClockwise;
  return (mode == CullMode::BACK && !front) || (mode == CullMode::FRONT && front);
}

// The triangle's pixel box (first to last pixel on each axis) within `bounds`, into `out`;
// false when nothing of it is left.
bool clipPixelBox(std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY,
                  const PixelBounds& bounds, SetupTriangle& out) {
  // Limits are applied in 64 bits before narrowing to int. `out` is written even when the box
  // turns out empty.
  out.minX = static_cast<int>(std::max<std::int64_t>(minX, bounds.minX));
  out.minY = static_cast<int>(std::max<std::int64_t>(minY, bounds.minY));
  out.maxX = static_cast<int>(std::min<std::int64_t>(maxX, bounds.maxX));
  out.maxY = static_cast<int>(std::min<std::int64_t>(maxY, bounds.maxY));
  return out.minX <= out.maxX && out.minY <= out.maxY;
}

}  // namespace

bool setupTriangle(const VertexOutput& v0, const VertexOutput& v1, const VertexOutput& v2,
                   const RasterState& state, const PixelBounds& bounds, SetupTriangle& out,
                   float* varyings, TriangleBounds form) {
  ScreenVertex s[3];
  if (!toScreen(v0, state.viewport, s[0]) || !toScreen(v1, state.viewport, s[1]) ||
      !toScreen(v2, state.viewport, s[2])) {
    return false;
  }
  return setupScreenTriangle(s[0], s[1], s[2], state, bounds, out, varyings, form);
}

bool setupScreenTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                         const RasterState& state, const PixelBounds& bounds, SetupTriangle& out,
                         float* varyings, TriangleBounds form) {
  ScreenVertex s[3] = {v0, v1, v2};
  // Twice the triangle's area in square subpixels. Positions below 2^28 keep the differences below
  // 2^29 and the products below 2^58, so 64 bits suffice.
  std::int64_t area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
  if (area == 0) {
    return false;
  }
  const RasterizerDesc& rasterizer = state.pipeline->desc().rasterizerState;
  // Culling needs the original winding, so it has to come before the swap below makes every area
  // positive.
  if (culled(rasterizer.cullMode, rasterizer.frontCounterClockwise, area > 0)) {
    return false;
  }
  if (area < 0) {
    std::swap(s[1], s[2]);
    area = -area;
  }

  const auto [minX, maxX] =
      pixelRange(std::min({s[0].x, s[1].x, s[2].x}), std::max({s[0].x, s[1].x, s[2].x}), form);
  const auto [minY, maxY] =
      pixelRange(std::min({s[0].y, s[1].y, s[2].y}), std::max({s[0].y, s[1].y, s[2].y}), form);
  if (!clipPixelBox(minX, maxX, minY, maxY, bounds, out)) {
    return false;
  }

  // Edge i lies opposite vertex i, so its value times inverseArea is that vertex's barycentric
  // weight.
  setupEdge(s[1], s[2], 0, out);
  setupEdge(s[2], s[0], 1, out);
  setupEdge(s[0], s[1], 2, out);
  out.inverseArea = 1.0f / static_cast<float>(area);
  out.constantW = s[0].inverseW == s[1].inverseW && s[1].inverseW == s[2].inverseW;
  // Taken from the first vertex in any case; it stands for the whole triangle only when constantW
  // is set.
  out.w = 1.0f / s[0].inverseW;
  const int varyingCount = state.pipeline->program().varyingCount;
  const int stride = varyingStride(varyingCount);
  for (int v = 0; v < 3; ++v) {
    out.depth[v] = s[v].depth;
    out.inverseW[v] = s[v].inverseW;
    for (int k = 0; k < stride; ++k) {
      // Varyings divided by w are linear in screen space, so they can be interpolated with the
      // edge weights. Five varyings give a stride of 8, with slots 5 to 7 zeroed.
      varyings[v * stride + k] = k < varyingCount ? s[v].source->varyings[k] * s[v].inverseW : 0.0f;
    }
  }
  for (int v = 0; v < 3; ++v) {
    out.varyings[v] = varyings + v * stride;
  }
  return true;
}

TriangleSetupRules::TriangleSetupRules(const RasterState& state, const PixelBounds& b)
    : cullMode(state.pipeline->desc().rasterizerState.cullMode),
      frontCounterClockwise(state.pipeline->desc().rasterizerState.frontCounterClockwise),
      bounds(b) {}

namespace {

// setupEdge for points.
void setupPointEdge(const ScreenPoint& a, const ScreenPoint& b, int i, SetupTriangle& out) {
  const std::int64_t dx = std::int64_t{b.x} - a.x;
  const std::int64_t dy = std::int64_t{b.y} - a.y;
  out.a[i] = static_cast<std::int32_t>(-dy);
  out.b[i] = static_cast<std::int32_t>(dx);
  out.c[i] = dy * a.x - dx * a.y;
  const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
  out.bias[i] = topLeft ? 1 : 0;
}

}  // namespace

bool setupPointTriangle(const ScreenPoint& v0, const ScreenPoint& v1, const ScreenPoint& v2,
                        const TriangleSetupRules& rules, SetupTriangle& out) {
  const ScreenPoint* s[3] = {&v0, &v1, &v2};
  std::int64_t area = (std::int64_t{v1.x} - v0.x) * (std::int64_t{v2.y} - v0.y) -
                      (std::int64_t{v1.y} - v0.y) * (std::int64_t{v2.x} - v0.x);
  if (area == 0 || culled(rules.cullMode, rules.frontCounterClockwise, area > 0)) {
    return false;
  }
  if (area < 0) {
    // Only the pointers are swapped, since other triangles may share the points.
    std::swap(s[1], s[2]);
    area = -area;
  }
  constexpr TriangleBounds form = TriangleBounds::PIXEL_CENTRES;
  const auto [minX, maxX] =
      pixelRange(std::min({v0.x, v1.x, v2.x}), std::max({v0.x, v1.x, v2.x}), form);
  const auto [minY, maxY] =
      pixelRange(std::min({v0.y, v1.y, v2.y}), std::max({v0.y, v1.y, v2.y}), form);
  const PixelBounds& bounds = rules.bounds;
  if (!clipPixelBox(minX, maxX, minY, maxY, bounds, out)) {
    return false;
  }

  setupPointEdge(*s[1], *s[2], 0, out);
  setupPointEdge(*s[2], *s[0], 1, out);
  setupPointEdge(*s[0], *s[1], 2, out);
  out.inverseArea = 1.0f / static_cast<float>(area);
  out.constantW = s[0]->inverseW == s[1]->inverseW && s[1]->inverseW == s[2]->inverseW;
  out.w = 1.0f / s[0]->inverseW;
  for (int v = 0; v < 3; ++v) {
    out.depth[v] = s[v]->depth;
    out.inverseW[v] = s[v]->inverseW;
    // Borrowed from the points, whose varyings must outlive this triangle.
    out.varyings[v] = s[v]->varyings;
  }
  return true;
}

void SetupTriangleList::reset(std::size_t count, int varyingCount) {
  triangles_.clear();
  triangles_.reserve(count);
  stride_ = static_cast<std::size_t>(varyingStride(varyingCount));
  // append does not check for room, so `count` must cover every triangle offered between two
  // resets. The array only grows: 1000 triangles of 5 varyings need 1000 * 3 * 8 = 24000 floats.
  const std::size_t needed = count * 3 * stride_;
  if (capacity_ < needed) {
    varyings_ = std::make_unique_for_overwrite<float[]>(needed);
    capacity_ = needed;
  }
}

}  // namespace softgpu
