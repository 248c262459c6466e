#include "assets/model/tortoise_statue.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "assets/model/paint_tools.h"
#include "assets/model/superellipsoid.h"
#include "assets/model/surface_patch.h"

namespace model {
namespace {

// Placement. The camera ends the show held at eye (4.48, 8.74, 15.06) looking along
// (-0.27, -0.39, -0.88), i.e. from outside the room over the backs of screens 6 and 7
// (z = 7.25, y 4.48 to 8.38); anything inside the room below them is hidden there. So the
// statue stands between those screens and the camera, in the lower half of that view:
// - z from 9.32 (plinth back) keeps it clear of the lane at z = 8.7 where the greeting
//   letters (y 4.2 to 6.2) and the ball (radius 0.5, lowest point y = 4.0) pass, and
//   z to 11.28 (plinth front) keeps the plinth above the frame's bottom edge;
// - the plinth's underside lies at y = 4.0, the floor the ball bounces on, and the shell
//   tops out at y = 5.24, so in the final view it stays just under the letters' band;
// - x = 1.8 puts it a little right of the frame's centre, head towards +x, which faces the
//   camera at three quarters (the camera sits on the statue's +x, +z side).
// The camera's turn towards the screens brings it in from the right edge at about 50 s; it
// is whole in view from 53 s on. Its light comes from behind and above (the screens and the
// ceiling panel), so the shell's top catches most of it: hence the pale, bright albedo.
constexpr Vec3 base{1.8, 4.28, 10.3};

constexpr double pi = std::numbers::pi;

// The statue is modelled with its head along +x, y up, standing on y = 0.
constexpr Vec3 shellCentre{-0.05, 0.30, 0.0};
constexpr Vec3 headCentre{1.66, 0.66, 0.0};
constexpr double headPitch = 0.15;

// Turns a superellipsoid's +y pole axis to `axis` (unit) at `position`.
Pose aimedAlong(Vec3 position, Vec3 axis) {
  Pose pose{position};
  pose.pitch = std::acos(axis.y);
  pose.yaw = std::atan2(axis.z, -axis.x);
  return pose;
}

std::function<Vec3(double, double)> shapeOf(const Superellipsoid& solid) {
  return [solid](double u, double v) { return solid.point(u, v); };
}

// Island mappings.
auto polarFromTop(double vBegin, double vEnd) {
  return [=](double u, double v, Vec3) {
    return polarIslandPoint((v - vBegin) / (vEnd - vBegin), 2.0 * pi * u);
  };
}

auto polarFromBottom(double vBegin, double vEnd) {
  return [=](double u, double v, Vec3) {
    return polarIslandPoint((vEnd - v) / (vEnd - vBegin), 2.0 * pi * u);
  };
}

auto wrapped(double vBegin, double vEnd) {
  return [=](double u, double v, Vec3) { return Vec2{u, (v - vBegin) / (vEnd - vBegin)}; };
}

auto topDown(double radiusX, double radiusZ) {
  return [=](double, double, Vec3 p) {
    return Vec2{0.5 + 0.5 * p.x / radiusX, 0.5 + 0.5 * p.z / radiusZ};
  };
}

// A domed carapace over a flat plastron; the two halves meet at a rim that flares out a
// little, as the marginal plates of a tortoise do.
std::vector<SurfacePatch> shell() {
  const Superellipsoid solid{.radiusX = 1.2,
                             .radiusTop = 0.66,
                             .radiusBottom = 0.16,
                             .radiusZ = 0.84,
                             .exponentVertical = 0.8,
                             .exponentAround = 0.85};
  const auto shape = [solid](double u, double v) {
    const Vec3 p = solid.point(u, v);
    const double flare =
        1.0 + 0.06 * (v < 0.5 ? smoothstep(0.36, 0.5, v) : smoothstep(0.6, 0.5, v));
    return Vec3{p.x * flare, p.y, p.z * flare};
  };
  const Pose pose{shellCentre};
  return {
      {.name = "carapace",
       .shape = shape,
       .vBegin = 0.0,
       .vEnd = 0.5,
       .segmentsAround = 64,
       .segmentsAlong = 24,
       .pose = pose,
       .island = Island::Carapace,
       .islandCoord = polarFromTop(0.0, 0.5)},
      {.name = "plastron",
       .shape = shape,
       .vBegin = 0.5,
       .vEnd = 1.0,
       .segmentsAround = 64,
       .segmentsAlong = 5,
       .pose = pose,
       .island = Island::Plastron,
       .islandCoord = polarFromBottom(0.5, 1.0)},
  };
}

Pose headPose() {
  Pose pose{headCentre};
  pose.pitch = headPitch;
  return pose;
}

std::vector<SurfacePatch> headAndNeck() {
  // The head's texture seam runs down the back of the head, the face at u = 0.5.
  Superellipsoid head{.radiusX = 0.3,
                      .radiusTop = 0.19,
                      .radiusBottom = 0.16,
                      .radiusZ = 0.19,
                      .exponentVertical = 0.85,
                      .exponentAround = 0.9,
                      .angleOffset = pi};
  Superellipsoid neck{.radiusX = 0.15,
                      .radiusTop = 0.42,
                      .radiusBottom = 0.42,
                      .radiusZ = 0.15,
                      .exponentVertical = 1.0,
                      .exponentAround = 1.0};
  const Vec3 neckFrom{0.92, 0.36, 0.0};
  const Vec3 neckTo{1.55, 0.62, 0.0};
  return {
      {.name = "head",
       .shape = shapeOf(head),
       .segmentsAround = 32,
       .segmentsAlong = 16,
       .pose = headPose(),
       .island = Island::Head,
       .islandCoord = wrapped(0.0, 1.0)},
      {.name = "neck",
       .shape = shapeOf(neck),
       .segmentsAround = 16,
       .segmentsAlong = 8,
       .pose = aimedAlong((neckFrom + neckTo) * 0.5, normalized(neckTo - neckFrom)),
       .island = Island::Neck,
       .islandCoord = wrapped(0.0, 1.0)},
  };
}

// Two eyes set into the sides of the head, looking forward and outward; the iris sits at
// the pole that faces out.
std::vector<SurfacePatch> eyes() {
  Superellipsoid eye{.radiusX = 0.05, .radiusTop = 0.05, .radiusBottom = 0.05, .radiusZ = 0.05};
  std::vector<SurfacePatch> patches;
  for (const double side : {-1.0, 1.0}) {
    const Vec3 centre = apply(headPose(), {0.13, 0.08, 0.125 * side});
    const Vec3 gaze = normalized(rotate(headPose(), {1.0, 0.25, 0.9 * side}));
    patches.push_back({.name = side < 0 ? "eye_right" : "eye_left",
                       .shape = shapeOf(eye),
                       .segmentsAround = 16,
                       .segmentsAlong = 8,
                       .pose = aimedAlong(centre, gaze),
                       .island = Island::Eye,
                       .islandCoord = polarFromTop(0.0, 1.0)});
  }
  return patches;
}

// Stout legs splayed out from under the shell; their flattened lower ends are the feet.
std::vector<SurfacePatch> legs() {
  Superellipsoid leg{.radiusX = 0.19,
                     .radiusTop = 0.34,
                     .radiusBottom = 0.2,
                     .radiusZ = 0.19,
                     .exponentVertical = 0.7,
                     .exponentAround = 1.0};
  std::vector<SurfacePatch> patches;
  const char* names[] = {"leg_front_right", "leg_front_left", "leg_back_right", "leg_back_left"};
  int n = 0;
  for (const double front : {1.0, -1.0}) {
    for (const double side : {-1.0, 1.0}) {
      const Vec3 axis = normalized({-0.2 * front, 1.0, -0.3 * side});
      patches.push_back({.name = names[n++],
                         .shape = shapeOf(leg),
                         .segmentsAround = 16,
                         .segmentsAlong = 10,
                         .pose = aimedAlong({0.75 * front, 0.19, 0.62 * side}, axis),
                         .island = Island::Leg,
                         .islandCoord = wrapped(0.0, 1.0)});
    }
  }
  return patches;
}

SurfacePatch tail() {
  Superellipsoid solid{.radiusX = 0.085,
                       .radiusTop = 0.3,
                       .radiusBottom = 0.1,
                       .radiusZ = 0.085,
                       .exponentVertical = 1.3,
                       .exponentAround = 1.0};
  return {.name = "tail",
          .shape = shapeOf(solid),
          .segmentsAround = 12,
          .segmentsAlong = 8,
          .pose = aimedAlong({-1.22, 0.26, 0.0}, normalized({-1.0, -0.35, 0.0})),
          .island = Island::Tail,
          .islandCoord = wrapped(0.0, 1.0)};
}

// A slab with a flat top, rounded edges and a rounded-rectangle outline.
SurfacePatch plinth() {
  Superellipsoid solid{.radiusX = 1.95,
                       .radiusTop = 0.14,
                       .radiusBottom = 0.14,
                       .radiusZ = 0.98,
                       .exponentVertical = 0.2,
                       .exponentAround = 0.3};
  return {.name = "plinth",
          .shape = shapeOf(solid),
          .segmentsAround = 40,
          .segmentsAlong = 12,
          .pose = Pose{{0.0, -0.14, 0.0}},
          .island = Island::Plinth,
          .islandCoord = topDown(1.95, 0.98)};
}

}  // namespace

ModelMesh buildTortoiseStatue() {
  std::vector<SurfacePatch> patches = shell();
  for (auto* group : {&headAndNeck, &eyes, &legs}) {
    for (SurfacePatch& patch : group()) {
      patches.push_back(std::move(patch));
    }
  }
  patches.push_back(tail());
  patches.push_back(plinth());

  ModelBuilder builder;
  const Pose placement{base};
  for (const SurfacePatch& patch : patches) {
    appendPatch(builder, patch, placement);
  }
  return builder.finish();
}

}  // namespace model
