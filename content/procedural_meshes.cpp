#include "content/procedural_meshes.h"

#include <cmath>

namespace content {
namespace {

struct CubeFace {
  core::Float4 normal;
  core::Float4 corners[4];
};

// The corner orders are part of the data: (c1 - c0) x (c2 - c0) points into the cube for
// faces 0, 1, 3 and 5 and out of it for faces 2 and 4, and the ray-traced shading relies
// on that.
constexpr CubeFace cubeFaces[] = {
    {{0, 0, -1, 1}, {{1, 1, -1, 1}, {-1, 1, -1, 1}, {-1, -1, -1, 1}, {1, -1, -1, 1}}},
    {{0, 0, 1, 1}, {{1, 1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, 1, 1, 1}}},
    {{0, 1, 0, 1}, {{-1, 1, -1, 1}, {-1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, -1, 1}}},
    {{0, -1, 0, 1}, {{-1, -1, -1, 1}, {-1, -1, 1, 1}, {1, -1, 1, 1}, {1, -1, -1, 1}}},
    {{-1, 0, 0, 1}, {{-1, 1, -1, 1}, {-1, -1, -1, 1}, {-1, -1, 1, 1}, {-1, 1, 1, 1}}},
    {{1, 0, 0, 1}, {{1, 1, -1, 1}, {1, -1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, 1}}},
};

constexpr int sphereSegments = 16;
constexpr int sphereBands = 8;
constexpr float sphereStep = 0.39269909f;  // pi / 8 as a float

// The point at angle theta around y (from +x toward +z) and angle phi from the +y pole.
core::Float4 spherePoint(float theta, float phi) {
  return {std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi), 1};
}

}  // namespace

MeshData cubeMeshData() {
  constexpr core::Float4 white{1, 1, 1, 1};
  MeshData mesh;
  for (const CubeFace& face : cubeFaces) {
    appendQuad(mesh, {{face.corners[0], white, face.normal},
                      {face.corners[1], white, face.normal},
                      {face.corners[2], white, face.normal},
                      {face.corners[3], white, face.normal}});
  }
  return mesh;
}

MeshData checkerSphereMeshData(core::Float4 a, core::Float4 b) {
  MeshData mesh;
  for (int i = 0; i < sphereSegments; ++i) {
    for (int j = 0; j < sphereBands; ++j) {
      // Angles in single precision, multiplied in this order, so the corners are the
      // same floats on every platform.
      const float theta0 = static_cast<float>(i) * 3.1415927f * 0.125f;
      const float theta1 = theta0 + sphereStep;
      const float phi0 = static_cast<float>(j) * 3.1415927f * 0.125f;
      const float phi1 = phi0 + sphereStep;
      const core::Float4 color = (i + j) % 2 == 0 ? a : b;
      const core::Float4 p0 = spherePoint(theta0, phi0);
      const core::Float4 p1 = spherePoint(theta0, phi1);
      const core::Float4 p2 = spherePoint(theta1, phi1);
      const core::Float4 p3 = spherePoint(theta1, phi0);
      appendQuad(mesh, {{p0, color, p0}, {p1, color, p1}, {p2, color, p2}, {p3, color, p3}});
    }
  }
  return mesh;
}

}  // namespace content
