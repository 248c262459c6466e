#pragma once
// Clipping of one triangle in homogeneous clip space against -w <= x, y <= w and, with depth
// clipping on, 0 <= z <= w. The result is a convex polygon of up to nine vertices.

#include "softgpu/program.h"

namespace softgpu {

inline constexpr int maxClippedVertices = 9;

// True when every vertex lies inside every plane, so the triangle needs no clipping.
bool triangleInsideClipVolume(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                              bool depthClip);

// True when clipTriangle would leave nothing because all three vertices lie outside the first
// plane that does not hold them all; a cheap test before clipping.
bool triangleOutsideOnePlane(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                             bool depthClip);

// Writes the clipped polygon to `polygon` and returns its vertex count (0 when nothing is
// left). A new vertex is always interpolated from the inside end of the cut edge, so two
// triangles that share an edge get the same new vertices on it.
int clipTriangle(const VertexOutput* triangle, int varyingCount, bool depthClip,
                 VertexOutput* polygon);

}  // namespace softgpu
