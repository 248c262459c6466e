// Rays Embree cannot take (no direction, a direction or origin that is not finite, an empty
// or negative interval) miss without reaching it. The quick test of finiteness must refuse
// exactly the rays its plain form refuses, and the rays it lets through must reach Embree as
// the plain set-up writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "softgpu/raytracing/raytracing_context.h"

namespace {

using softgpu::RayDesc;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float tiny = std::numeric_limits<float>::denorm_min();
constexpr float huge = std::numeric_limits<float>::max();

struct Case {
  const char* name;
  RayDesc ray;
  bool traceable;
};

RayDesc ray(float ox, float oy, float oz, float dx, float dy, float dz, float tMin = 0.001f,
            float tMax = 1000.0f) {
  RayDesc r;
  r.origin[0] = ox;
  r.origin[1] = oy;
  r.origin[2] = oz;
  r.direction[0] = dx;
  r.direction[1] = dy;
  r.direction[2] = dz;
  r.tMin = tMin;
  r.tMax = tMax;
  return r;
}

TEST(TraceableRay, TheQuickTestRefusesExactlyWhatThePlainOneRefuses) {
  const Case cases[] = {
      {"an ordinary ray", ray(1, 2, 3, 0, 0, 1), true},
      {"a negative zero origin", ray(-0.0f, 0, 0, 0, 1, 0), true},
      {"an unnormalised direction", ray(0, 0, 0, 3, -4, 12), true},
      {"no direction", ray(0, 0, 0, 0, 0, 0), false},
      {"a direction whose square underflows", ray(0, 0, 0, tiny, 0, 0), false},
      {"a direction whose square overflows", ray(0, 0, 0, huge, 0, 0), false},
      {"an infinite direction", ray(0, 0, 0, 0, -inf, 0), false},
      {"a NaN direction", ray(0, 0, 0, 0, 0, nan), false},
      {"an infinite origin x", ray(inf, 0, 0, 0, 0, 1), false},
      {"an infinite origin y", ray(0, -inf, 0, 0, 0, 1), false},
      {"a NaN origin z", ray(0, 0, nan, 0, 0, 1), false},
      {"the largest finite origin", ray(huge, -huge, huge, 0, 0, 1), true},
      {"a negative tMin", ray(0, 0, 0, 0, 0, 1, -0.001f), false},
      {"tMin beyond tMax", ray(0, 0, 0, 0, 0, 1, 2.0f, 1.0f), false},
      {"tMin equal to tMax", ray(0, 0, 0, 0, 0, 1, 1.0f, 1.0f), true},
      {"a NaN tMin", ray(0, 0, 0, 0, 0, 1, nan), false},
      {"a NaN tMax", ray(0, 0, 0, 0, 0, 1, 0.0f, nan), false},
      {"an infinite tMax", ray(0, 0, 0, 0, 0, 1, 0.0f, inf), true},
      {"an infinite tMin and tMax", ray(0, 0, 0, 0, 0, 1, inf, inf), true},
      {"squares that overflow only together", ray(0, 0, 0, 1.5e19f, 1.5e19f, 1.5e19f), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(softgpu::detail::traceableReference(c.ray), c.traceable) << c.name;
    EXPECT_EQ(softgpu::detail::traceable(c.ray), c.traceable) << c.name;
    // The ray Embree is given: prepareRay's vector stores write the same bytes as its plain
    // form (over the same leftovers of an earlier ray), whatever the mask's high bits.
    for (const std::uint32_t mask : {0xFFu, 0x1u, 0xFFFFFF80u}) {
      RTCRayHit fast;
      RTCRayHit plain;
      std::memset(&fast, 0xA5, sizeof fast);
      std::memset(&plain, 0xA5, sizeof plain);
      EXPECT_EQ(softgpu::RayTracingContext::prepareRay(c.ray, mask, fast), c.traceable) << c.name;
      EXPECT_EQ(softgpu::RayTracingContext::prepareRayReference(c.ray, mask, plain), c.traceable)
          << c.name;
      EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << c.name << ", mask " << mask;
    }
  }
}

}  // namespace
