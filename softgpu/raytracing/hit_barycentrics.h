#pragma once
// The barycentrics a closest-hit program reads, computed again from the hit triangle.
//
// Embree finds the hit triangle and distance exactly enough, but computes the barycentrics in
// float from the corners taken relative to the ray's origin: on a long, thin triangle seen
// from afar that loses most of their bits (a sliver of the statue, 1.1 long and 0.015 high,
// seen from 13.7 away, gets them up to 1e-4 wrong), so a program's hit position, interpolated
// from them, lies as far off the ray that found it. Programs that hash the position (the
// shading's random cone directions) then draw other directions than the exact hit gives.
// Computed in double precision from the placed corners, the barycentrics are those of the
// exact crossing of the ray with the triangle's plane, rounded once to float. Where a ray
// meets an edge two triangles share, the crossing may lie a rounding outside the triangle
// Embree chose, and a weight a rounding below 0.

#include <embree3/rtcore.h>

#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

// The barycentrics (weights of the triangle's second and third corners) where the ray of
// `rayHit` crosses the plane of the triangle it hit in `topLevel`, whose instance places a
// bottom level's triangles by its transform. Embree's own when the ray runs parallel to the
// plane, or the hit names no triangle the structures hold.
BuiltInTriangleIntersectionAttributes hitBarycentrics(const AccelerationStructure& topLevel,
                                                      const RTCRayHit& rayHit);

}  // namespace softgpu
