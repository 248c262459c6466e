#pragma once
// A triangle in screen space, ready to rasterise: vertices on the 1/256-pixel grid, integer
// edge functions with the top-left fill rule folded in, and the values to interpolate.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "softgpu/shading/program.h"
#include "softgpu/raster/raster_state.h"

namespace softgpu {

inline constexpr int subpixelBits = 8;

// Varyings are interpolated in blocks of four; the padding beyond a program's count is zero.
constexpr int varyingBlocks(int varyingCount) {
  return (varyingCount + 3) / 4;
}

// The floats a set-up triangle keeps per vertex for a program's varyings.
constexpr int varyingStride(int varyingCount) {
  return varyingBlocks(varyingCount) * 4;
}

struct SetupTriangle {
  // Edge i (opposite vertex i) at a point (X, Y) on the subpixel grid: a*X + b*Y + c. The
  // point is inside when every value exceeds -bias, that is >= 0 on a top or left edge and
  // > 0 on the others. a and b are differences of positions below 2^28 subpixels (see
  // toScreen), so they fit 32 bits; every use widens them to 64.
  std::int64_t c[3];
  std::int32_t a[3], b[3];
  std::int8_t bias[3];
  float inverseArea;
  // Pixel bounds, inclusive, already limited to the viewport, scissor and target.
  int minX, minY, maxX, maxY;
  float depth[3];  // viewport depth
  float inverseW[3];
  bool constantW;  // all three vertices share one clip w
  float w;         // that w, when constant
  // Each vertex's varyings divided by its clip w, varyingStride of the program's count of
  // them (the padding zero). Kept apart from the rest, in as many floats as the program
  // needs, so that a text's thousands of set-up triangles stay small; vertices that many
  // triangles share may share them.
  const float* varyings[3];
};

// A set-up triangle in a vector that leaves it uninitialised until set-up fills it in.
struct SetupSlot {
  SetupSlot() {}  // NOLINT: no zeroing of the triangle's few hundred bytes
  SetupTriangle triangle;
};

// Set-up triangles of one block of input triangles in submission order, with room for their
// varyings. The memory is kept from use to use, so that set-up writes to memory already
// mapped and cached.
class SetupTriangleList {
 public:
  // Empties the list and makes room for up to `count` triangles of a program with
  // `varyingCount` varyings.
  void reset(std::size_t count, int varyingCount);

  // Sets up the next triangle with setUp(SetupTriangle&, float* varyings), which returns
  // whether the triangle covers anything; one that does not is dropped.
  template <class SetUp>
  void append(SetUp setUp) {
    triangles_.emplace_back();
    float* varyings = varyings_.get() + triangles_.size() * 3 * stride_ - 3 * stride_;
    if (!setUp(triangles_.back().triangle, varyings)) {
      triangles_.pop_back();
    }
  }

  bool empty() const { return triangles_.empty(); }
  std::size_t size() const { return triangles_.size(); }
  const SetupTriangle& operator[](std::size_t i) const { return triangles_[i].triangle; }

 private:
  std::vector<SetupSlot> triangles_;
  std::unique_ptr<float[]> varyings_;
  std::size_t capacity_ = 0;  // floats in varyings_
  std::size_t stride_ = 0;
};

// std::llround for |value| below 2^62, without a library call: the value less its integer
// part is exact in float, so comparing it with one half decides as llround does.
inline std::int64_t roundHalfAway(float value) {
  const auto whole = static_cast<std::int64_t>(value);
  const float fraction = value - static_cast<float>(whole);
  return whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
}

// The pixel rectangle a draw may touch: viewport, scissor and target together.
struct PixelBounds {
  int minX, minY, maxX, maxY;  // inclusive; empty when max < min
};

// Which pixels a set-up triangle's bounds hold: every pixel its vertices' bounds touch (the
// straightforward form), or only those whose centres lie inside the vertices' bounds, the
// only ones it can cover. Small triangles touch a row or column more than they cover.
enum class TriangleBounds { TOUCHED_PIXELS, PIXEL_CENTRES };

// A clipped vertex in screen space: its position on the subpixel grid, viewport depth and
// 1 / clip w, and the vertex whose varyings it carries.
struct ScreenVertex {
  std::int64_t x, y;
  float depth;
  float inverseW;
  const VertexOutput* source;
};

// The vertex in screen space; false when its position is not finite or lies far beyond any
// target (a broken input). Inline: the run rasterizer calls it once per vertex.
inline bool toScreen(const VertexOutput& v, const Viewport& viewport, ScreenVertex& out) {
  // Screen positions beyond this many pixels cannot come out of a clipped triangle; anything
  // larger is a non-finite or broken input.
  constexpr float positionLimit = 1 << 20;
  const float inverseW = 1.0f / v.position.w;
  const float ndcX = v.position.x * inverseW;
  const float ndcY = v.position.y * inverseW;
  const float ndcZ = v.position.z * inverseW;
  const float x = viewport.topLeftX + (ndcX + 1.0f) * 0.5f * viewport.width;
  const float y = viewport.topLeftY + (1.0f - ndcY) * 0.5f * viewport.height;
  if (!(std::fabs(x) < positionLimit && std::fabs(y) < positionLimit) || !std::isfinite(inverseW) ||
      !std::isfinite(ndcZ)) {
    return false;
  }
  constexpr float scale = 1 << subpixelBits;
  out.x = roundHalfAway(x * scale);
  out.y = roundHalfAway(y * scale);
  out.depth = viewport.minDepth + ndcZ * (viewport.maxDepth - viewport.minDepth);
  out.inverseW = inverseW;
  out.source = &v;
  return true;
}

// Sets up the triangle of three clipped vertices; false when it covers no pixel centre
// (degenerate, culled, outside the bounds or not finite).
// `varyings` has room for three times varyingStride of the program's count.
bool setupTriangle(const VertexOutput& v0, const VertexOutput& v1, const VertexOutput& v2,
                   const RasterState& state, const PixelBounds& bounds, SetupTriangle& out,
                   float* varyings, TriangleBounds form);

// The same for vertices already in screen space (each from toScreen), so that a vertex that
// many triangles share is transformed once.
bool setupScreenTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                         const RasterState& state, const PixelBounds& bounds, SetupTriangle& out,
                         float* varyings, TriangleBounds form);

// A vertex in screen space as the fast set-up reads it, made once per vertex however many
// triangles share it: a ScreenVertex in 32 bits (toScreen keeps positions below 2^28
// subpixels), with its varyings already divided by its clip w, varyingStride of them.
struct ScreenPoint {
  std::int32_t x, y;
  float depth;
  float inverseW;
  const float* varyings;
};

// The point of a vertex toScreen succeeded on; `varyings` receives varyingStride(varyingCount)
// floats.
inline ScreenPoint screenPoint(const ScreenVertex& v, int varyingCount, float* varyings) {
  const int stride = varyingStride(varyingCount);
  for (int k = 0; k < stride; ++k) {
    varyings[k] = k < varyingCount ? v.source->varyings[k] * v.inverseW : 0.0f;
  }
  return {static_cast<std::int32_t>(v.x), static_cast<std::int32_t>(v.y), v.depth, v.inverseW,
          varyings};
}

// What setting up a draw's triangles reads of its state, looked up once per block of them.
struct TriangleSetupRules {
  TriangleSetupRules(const RasterState& state, const PixelBounds& bounds);
  CullMode cullMode;
  bool frontCounterClockwise;
  PixelBounds bounds;
};

// setupScreenTriangle with TriangleBounds::PIXEL_CENTRES for points made by screenPoint: the
// same triangle, pointing at the points' varyings instead of copying them.
bool setupPointTriangle(const ScreenPoint& v0, const ScreenPoint& v1, const ScreenPoint& v2,
                        const TriangleSetupRules& rules, SetupTriangle& out);

}  // namespace softgpu
