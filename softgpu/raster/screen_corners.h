#pragma once
// A block's shaded vertices made ready for set-up: the clip planes each lies outside of and,
// for those inside every plane (the only ones set-up reads in screen space), the screen point
// toScreen and screenPoint give. Four vertices side by side, each lane with the operations
// of the one-vertex forms, so the very same points.

#include <cstddef>
#include <cstdint>

#include "softgpu/shading/program.h"
#include "softgpu/raster/raster_state.h"
#include "softgpu/raster/triangle_setup.h"

namespace softgpu {

struct ScreenCorner {
  ScreenPoint point;  // only when onScreen
  bool onScreen;      // inside every plane, and toScreen succeeded
  std::uint8_t outside;
};

// The corners of shaded[0..count); vertex k's varyings divided by w go to
// varyings + k * varyingStride(varyingCount).
void toScreenCorners(const VertexOutput* shaded, std::size_t count, const Viewport& viewport,
                     bool depthClip, int varyingCount, float* varyings, ScreenCorner* corners);

// The same one vertex at a time with planesOutside, toScreen and screenPoint: the reference.
void toScreenCornersOneByOne(const VertexOutput* shaded, std::size_t count,
                             const Viewport& viewport, bool depthClip, int varyingCount,
                             float* varyings, ScreenCorner* corners);

}  // namespace softgpu
