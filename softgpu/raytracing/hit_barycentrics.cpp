#include "softgpu/raytracing/hit_barycentrics.h"

#include <cmath>

namespace softgpu {
namespace {

struct Double3 {
  double x;
  double y;
  double z;
};

Double3 operator-(Double3 a, Double3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Double3 a, Double3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Double3 cross(Double3 a, Double3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A corner placed in the world: each product of two floats is exact in double, and the sum
// is rounded in double.
Double3 placed(const float* position, const float (&transform)[3][4]) {
  double world[3];
  for (int c = 0; c < 3; ++c) {
    world[c] = double{position[0]} * transform[c][0] + double{position[1]} * transform[c][1] +
               double{position[2]} * transform[c][2] + double{transform[c][3]};
  }
  return {world[0], world[1], world[2]};
}

}  // namespace

BuiltInTriangleIntersectionAttributes hitBarycentrics(const AccelerationStructure& topLevel,
                                                      const RTCRayHit& rayHit) {
  const BuiltInTriangleIntersectionAttributes embrees{{rayHit.hit.u, rayHit.hit.v}};
  const std::uint32_t instanceIndex = rayHit.hit.instID[0];
  if (instanceIndex >= topLevel.instances.size()) {
    return embrees;
  }
  const PlacedInstance& instance = topLevel.instances[instanceIndex];
  if (rayHit.hit.geomID >= instance.geometryCount) {
    return embrees;
  }
  // Neighbouring camera rays mostly hit the triangle hit before: its placed corners are kept.
  struct PlacedTriangle {
    std::uint64_t structure = 0;  // serial of the top level; 0 for none
    std::uint32_t instance = 0;
    std::uint32_t geometry = 0;
    std::uint32_t primitive = 0;
    Double3 v0;
    Double3 e1;
    Double3 e2;
  };
  thread_local PlacedTriangle last;
  if (last.structure != topLevel.serial() || last.instance != instanceIndex ||
      last.geometry != rayHit.hit.geomID || last.primitive != rayHit.hit.primID) {
    const std::vector<float>& corners = instance.geometries[rayHit.hit.geomID].corners;
    const std::size_t first = std::size_t{rayHit.hit.primID} * 9;
    if (first + 9 > corners.size()) {
      return embrees;
    }
    const float(&transform)[3][4] = instance.transform;
    const Double3 v0 = placed(&corners[first], transform);
    const Double3 v1 = placed(&corners[first + 3], transform);
    const Double3 v2 = placed(&corners[first + 6], transform);
    last = {topLevel.serial(), instanceIndex, rayHit.hit.geomID, rayHit.hit.primID, v0,
            v1 - v0,           v2 - v0};
  }
  const Double3 v0 = last.v0;
  const Double3 e1 = last.e1;
  const Double3 e2 = last.e2;
  const Double3 origin{rayHit.ray.org_x, rayHit.ray.org_y, rayHit.ray.org_z};
  const Double3 direction{rayHit.ray.dir_x, rayHit.ray.dir_y, rayHit.ray.dir_z};
  // Moeller and Trumbore's solution of origin + t direction = v0 + u e1 + v e2.
  const Double3 p = cross(direction, e2);
  const double det = dot(e1, p);
  const Double3 s = origin - v0;
  const Double3 q = cross(s, e1);
  const double reciprocal = 1.0 / det;
  const double u = dot(s, p) * reciprocal;
  const double v = dot(direction, q) * reciprocal;
  if (!std::isfinite(u + v)) {
    return embrees;
  }
  return {{static_cast<float>(u), static_cast<float>(v)}};
}

}  // namespace softgpu
