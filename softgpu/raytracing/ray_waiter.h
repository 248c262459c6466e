#pragma once
// How a program's TraceRay hands its ray to a batched dispatch: the call parks the ray and
// returns once the ray has been traced with those of other pixels.

#include <embree3/rtcore.h>

#include <cstdint>

namespace softgpu {

class RayWaiter {
 public:
  virtual ~RayWaiter() = default;
  // Returns with the closest hit written into `rayHit`. `programPosition` names the TraceRay
  // call by its place in the pixel's programs; equal positions of different pixels are the
  // same call, whose rays tend to run side by side.
  virtual void await(RTCRayHit& rayHit, std::uint32_t programPosition) = 0;
};

}  // namespace softgpu
