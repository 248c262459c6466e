#pragma once
// Tessellation of a parametric surface into the model: a grid over (u around, v along),
// normals from the surface's own derivatives, texture coordinates from an island mapping.

#include <functional>
#include <string>

#include "assets/model/model_mesh.h"

namespace model {

struct SurfacePatch {
  std::string name;
  // The surface in part coordinates: periodic in u over [0, 1], defined for v in [0, 1].
  std::function<Vec3(double u, double v)> shape;
  double vBegin = 0.0;
  double vEnd = 1.0;
  int segmentsAround = 16;
  int segmentsAlong = 8;
  Pose pose;  // part coordinates to model coordinates
  Island island = Island::Carapace;
  // Island coordinates of the surface point (u, v), given its part coordinates too.
  std::function<Vec2(double u, double v, Vec3 partPoint)> islandCoord;
};

// Appends the patch as one part, moved by `placement` (model to world). Rows that shrink to
// a point (poles) give one triangle per cell, and every triangle is wound so that its face
// normal agrees with its vertex normals.
void appendPatch(ModelBuilder& builder, const SurfacePatch& patch, const Pose& placement);

// The normal of the surface at (u, v), pointing to the side where (d/du x d/dv) points.
Vec3 surfaceNormal(const std::function<Vec3(double, double)>& shape, double u, double v);

}  // namespace model
