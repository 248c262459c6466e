/*
 * Samples a surface on a (u, v) grid, poses the vertices and feeds the cells to ModelBuilder as
 * triangles. appendPatch opens the part, computes the whole grid of vertices, then splits each
 * cell in two. Normals are taken from the shape in part coordinates and then rotated by both
 * poses.
 */
#include "assets/model/surface_patch.h"

#include <algorithm>
#include <vector>

namespace model {
namespace {

constexpr double derivativeStep = 1e-5;
constexpr double poleStep = 1e-3;
constexpr int poleSamples = 16;

Vec3 crossOfDerivatives(const std::function<Vec3(double, double)>& shape, double u, double v) {
  const Vec3 du = shape(u + derivativeStep, v) - shape(u - derivativeStep, v);
  // u is periodic and may step past its ends, but v is clamped because the shape is defined only
  // on [0, 1]; the difference becomes one-sided there.
  const double v0 = std::max(0.0, v - derivativeStep);
  const double v1 = std::min(1.0, v + derivativeStep);
  const Vec3 dv = shape(u, v1) - shape(u, v0);
  return cross(du, dv);
}

struct GridVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 texcoord;
};

GridVertex gridVertex(const SurfacePatch& patch, const Pose& placement, double u, double v) {
  const Vec3 partPoint = patch.shape(u, v);
  const Vec3 normal = rotate(placement, rotate(patch.pose, surfaceNormal(patch.shape, u, v)));
  return {apply(placement, apply(patch.pose, partPoint)), normal,
          objTexcoord(patch.island, patch.islandCoord(u, v, partPoint))};
}

void addTriangle(ModelBuilder& builder, const GridVertex& a, const GridVertex& b,
                 const GridVertex& c) {
  const Vec3 faceNormal = cross(b.position - a.position, c.position - a.position);
  // Tested before the corner lookups, so a skipped triangle adds no list entries.
  if (length(faceNormal) < 1e-12) {
    return;  // a cell corner at a pole
  }
  Face face{{builder.corner(a.position, a.texcoord, a.normal),
             builder.corner(b.position, b.texcoord, b.normal),
             builder.corner(c.position, c.texcoord, c.normal)}};
  if (dot(faceNormal, a.normal + b.normal + c.normal) < 0.0) {
    std::swap(face.corners[1], face.corners[2]);
  }
  builder.addFace(face);
}

}  // namespace

// Tries the point itself first. Where the derivative around u vanishes, the cross product has no
// direction, so it steps 0.001 inward in v and averages 16 directions there.
Vec3 surfaceNormal(const std::function<Vec3(double, double)>& shape, double u, double v) {
  const Vec3 n = crossOfDerivatives(shape, u, v);
  if (length(n) > 1e-14) {
    return normalized(n);
  }
  // At a pole every direction around is a tangent: average the normals of a small ring.
  const double ringV = v < 0.5 ? v + poleStep : v - poleStep;
  Vec3 sum;
  for (int i = 0; i < poleSamples; ++i) {
    sum = sum + normalized(crossOfDerivatives(shape, (i + 0.5) / poleSamples, ringV));
  }
  return normalized(sum);
}

void appendPatch(ModelBuilder& builder, const SurfacePatch& patch, const Pose& placement) {
  builder.beginPart(patch.name, apply(placement, patch.pose.position), patch.island);
  // u = 0 and u = 1 meet in space but can need different texture coordinates, so 16 segments take
  // 17 columns; positions equal after rounding merge again in ModelBuilder.
  const int columns = patch.segmentsAround + 1;
  std::vector<GridVertex> grid;
  for (int j = 0; j <= patch.segmentsAlong; ++j) {
    const double v = patch.vBegin + (patch.vEnd - patch.vBegin) * j / patch.segmentsAlong;
    for (int i = 0; i < columns; ++i) {
      grid.push_back(
          gridVertex(patch, placement, static_cast<double>(i) / patch.segmentsAround, v));
    }
  }
  for (int j = 0; j < patch.segmentsAlong; ++j) {
    for (int i = 0; i < patch.segmentsAround; ++i) {
      const GridVertex& a = grid[j * columns + i];
      const GridVertex& b = grid[j * columns + i + 1];
      const GridVertex& c = grid[(j + 1) * columns + i + 1];
      const GridVertex& d = grid[(j + 1) * columns + i];
      // a and c form the diagonal. At a pole a and b, or c and d, coincide, and addTriangle drops
      // the triangle holding both.
      addTriangle(builder, a, b, c);
      addTriangle(builder, a, c, d);
    }
  }
}

}  // namespace model
