#pragma once
// How a program's TraceRay hands its ray to a batched dispatch: the call parks the ray and
// returns once the ray has been traced with those of other pixels.

#include <embree3/rtcore.h>

#include <cstdint>
#include <span>

#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

class RayWaiter {
 public:
  virtual ~RayWaiter() = default;
  // Returns with the closest hit written into the ray's RTCRayHit (see PendingRay).
  virtual void await(const PendingRay& ray) = 0;
  // The same for several rays of one program at once.
  virtual void awaitAll(std::span<const PendingRay> rays) = 0;
};

// The arguments of a TraceRay call besides the ray and the payload.
struct TraceArguments {
  std::uint32_t instanceInclusionMask = 0xFF;
  std::uint32_t rayContributionToHitGroupIndex = 0;
  std::uint32_t multiplierForGeometryContributionToHitGroupIndex = 0;
  std::uint32_t missShaderIndex = 0;
  std::uint32_t rayFlags = RAY_FLAG_NONE;  // RayFlag values
};

// How a ray-generation program's traceRaysOfPixels reaches a batched dispatch: the rays are
// traced together, then each pixel's closest-hit or miss program runs, and the call returns
// once every one of them has finished.
class PixelRayTracer {
 public:
  virtual ~PixelRayTracer() = default;
  virtual void traceRaysOfPixels(std::span<const PixelRay> rays,
                                 const TraceArguments& arguments) = 0;
};

}  // namespace softgpu
