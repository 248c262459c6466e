#pragma once
// Where the ray-traced room is seen from: a route of 17 camera keys blended linearly, the
// projection every camera of the show shares, and the two cameras that film the screen
// pictures (a fixed one for the texts, one circling the turning box).

#include <cstdint>
#include <span>

#include "core/render_size.h"
#include "core/types.h"

namespace show {

struct CameraKey {
  core::Float4 eye;        // w = 0
  core::Float4 direction;  // unit view direction, w = 0
  core::Float4 up;         // w = 0
  float time = 0.0f;       // show time of the key, seconds
};

// The route of the show, in ascending time.
std::span<const CameraKey> showCameraKeys();

struct CameraRoute {
  std::span<const CameraKey> keys = showCameraKeys();
  std::uint32_t keyIndex = 0;  // the segment keyIndex .. keyIndex + 1; only ever increases
  float aspect = core::defaultRenderSize.aspect();  // the render size's width / height
};

// What one frame sees the room with. Matrices are row-vector, left-handed, depth 0 to 1.
struct CameraPose {
  core::Float4 eye;
  core::Matrix view;
  core::Matrix projection;
  // inverse(transpose(view * projection)): read column-major by the ray-generation program,
  // it maps a clip-space point back to the world.
  core::Matrix invViewProj;
};

// Moves the route on by at most one key (a frame that passes two key times catches up in the
// next frame, blending beyond its segment meanwhile) and blends the pose at showTimeBefore,
// the show time before the frame's clock advance.
CameraPose evaluateCamera(CameraRoute& route, float showTimeBefore);

// The aspect the screen pictures are filmed with: they fill the room's screens, whose shape
// does not change with the render size.
inline constexpr float screenPictureAspect = 800.0f / 600.0f;

// Vertical field of view pi/3, near 0.01, far 100; the aspect is width / height.
core::Matrix showProjection(float aspect = screenPictureAspect);

// Looks along +z from (0, 0, -1), up +y: the camera of the four screen texts.
core::Matrix textView();

// Circles the origin at radius 16 and height 8, turning 0.3 rad per second of showTimeBefore,
// looking at (0, 1.5, 0): the camera of the turning box.
core::Matrix orbitView(float showTimeBefore);

}  // namespace show
