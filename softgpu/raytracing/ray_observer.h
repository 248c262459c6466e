#pragma once
// An optional observer of every ray a dispatch traces, for tests, benchmarks and tools that
// count rays by kind or replay them elsewhere: DeviceSettings::rayObserver. It sees the rays
// of the batched dispatch as they run there, the rays whose programs run in batch forms
// included, so observing changes nothing of what runs. With no observer the dispatch only
// tests a pointer per ray. Calls come from the dispatch's worker threads at the same time;
// each ray arrives after it was traced and before its closest-hit or miss program runs, and
// the rays of one pixel arrive in the order its programs trace them.

#include <cstdint>

#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

struct ObservedRay {
  std::uint32_t x = 0;  // the pixel whose ray-generation program started the chain
  std::uint32_t y = 0;
  std::uint32_t nesting = 0;  // TraceRay calls enclosing this one: 0 for ray generation's
  RayDesc ray;
  std::uint32_t instanceInclusionMask = 0;
  const void* payload = nullptr;  // the payload as the caller passed it, before tracing
  bool hit = false;
  // The ray's program asked for no closest-hit program (RAY_FLAG_SKIP_CLOSEST_HIT_SHADER):
  // the dispatch then finds only whether it hit, and the fields below stay 0.
  bool hitOnly = false;
  std::uint32_t instanceIndex = 0;  // of the closest hit, when hit
  std::uint32_t primitiveIndex = 0;
  float hitT = 0.0f;
  float barycentrics[2] = {0.0f, 0.0f};  // the closest-hit program's attributes
};

class RayObserver {
 public:
  virtual ~RayObserver() = default;
  virtual void observe(const ObservedRay& ray) = 0;
};

}  // namespace softgpu
