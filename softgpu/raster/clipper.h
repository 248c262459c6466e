#pragma once
// Clipping of one triangle in homogeneous clip space against -w <= x, y <= w and, with depth
// clipping on, 0 <= z <= w. The result is a convex polygon of up to nine vertices.

#include <cstdint>

#include "softgpu/shading/program.h"

namespace softgpu {

inline constexpr int maxClippedVertices = 9;
// The triangles of a fan over the largest clipped polygon.
inline constexpr int maxClippedTriangles = maxClippedVertices - 2;

// True when every vertex lies inside every plane, so the triangle needs no clipping.
bool triangleInsideClipVolume(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                              bool depthClip);

// True when clipTriangle would leave nothing because all three vertices lie outside the first
// plane that does not hold them all; a cheap test before clipping.
bool triangleOutsideOnePlane(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                             bool depthClip);

// The planes a vertex lies outside of, bit i for plane i in clipping order (the depth planes
// only with depth clipping on). The two tests above, from their vertices' bits: a vertex
// shared by many triangles is tested once.
inline std::uint8_t planesOutside(const VertexOutput& v, bool depthClip) {
  // planeDistance's six values, compared without a branch per plane.
  const core::Float4& p = v.position;
  unsigned bits = static_cast<unsigned>(!(p.w + p.x >= 0.0f)) |
                  static_cast<unsigned>(!(p.w - p.x >= 0.0f)) << 1 |
                  static_cast<unsigned>(!(p.w + p.y >= 0.0f)) << 2 |
                  static_cast<unsigned>(!(p.w - p.y >= 0.0f)) << 3;
  if (depthClip) {
    bits |= static_cast<unsigned>(!(p.z >= 0.0f)) << 4 | static_cast<unsigned>(!(p.w - p.z >= 0.0f))
                                                             << 5;
  }
  return static_cast<std::uint8_t>(bits);
}

inline bool triangleInsideClipVolume(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return (a | b | c) == 0;
}

// The first plane that does not hold all three vertices is the lowest bit of any of them;
// nothing is left when all three lie outside it.
inline bool triangleOutsideOnePlane(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const unsigned any = a | b | c;
  const unsigned first = any & (0u - any);
  return any != 0 && (a & b & c & first) != 0;
}

// Writes the clipped polygon to `polygon` and returns its vertex count (0 when nothing is
// left). A new vertex is always interpolated from the inside end of the cut edge, so two
// triangles that share an edge get the same new vertices on it.
int clipTriangle(const VertexOutput* triangle, int varyingCount, bool depthClip,
                 VertexOutput* polygon);

}  // namespace softgpu
