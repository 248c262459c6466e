// The batch tracer groups rays by program position and traces each group as packets or one
// ray at a time; whatever the grouping, every ray must come back with the hit a single query
// gives it, and an occlusion query with whether that query hit.

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "softgpu/raytracing/ray_batch.h"

namespace {

// A unit square at z = 5 facing the origin, split into two triangles.
class SquareScene {
 public:
  SquareScene() : device_(rtcNewDevice(nullptr)), scene_(rtcNewScene(device_)) {
    RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 4));
    const float corners[] = {-1, -1, 5, 1, -1, 5, 1, 1, 5, -1, 1, 5};
    std::copy(std::begin(corners), std::end(corners), positions);
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 2));
    const unsigned triangles[] = {0, 1, 2, 0, 2, 3};
    std::copy(std::begin(triangles), std::end(triangles), indices);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene_, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene_);
  }
  ~SquareScene() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
  }
  SquareScene(const SquareScene&) = delete;
  SquareScene& operator=(const SquareScene&) = delete;

  RTCScene scene() const { return scene_; }

 private:
  RTCDevice device_;
  RTCScene scene_;
};

RTCRayHit rayToward(float x, float y, float z) {
  RTCRayHit rayHit{};
  rayHit.ray.dir_x = x;
  rayHit.ray.dir_y = y;
  rayHit.ray.dir_z = z;
  rayHit.ray.tfar = 1000.0f;
  rayHit.ray.mask = 0xFFu;
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  return rayHit;
}

TEST(RayBatchTracer, GivesEveryRayItsOwnHitWhateverItsGroup) {
  const SquareScene square;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
  // Batches of every shape: all rays from one position (one coherent group), as many
  // positions as rays, and positions sharing their low bits, so that their groups collide
  // where they are kept; rays that hit the square and rays that pass it by.
  const std::vector<std::uint32_t> positionSteps = {0, 1, 1u << 12, 7919};
  for (const std::uint32_t step : positionSteps) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{40}, std::size_t{300}}) {
      std::vector<RTCRayHit> rays;
      for (std::size_t i = 0; i < count; ++i) {
        const bool miss = i % 5 == 4;
        rays.push_back(rayToward(spread(random) + (miss ? 2.0f : 0.0f), spread(random), 1.0f));
      }
      std::vector<RTCRayHit> expected = rays;
      for (RTCRayHit& rayHit : expected) {
        softgpu::traceSingleRay(square.scene(), rayHit);
      }
      std::vector<softgpu::PendingRay> pending;
      for (std::size_t i = 0; i < count; ++i) {
        // Runs of three rays share a position, as a fiber's parked sequence does; every
        // fourth run asks only whether its rays hit.
        const bool occlusionOnly = (i / 3) % 4 == 1;
        pending.push_back({&rays[i], static_cast<std::uint32_t>(i / 3) * step, occlusionOnly});
      }
      softgpu::RayBatchTracer tracer;
      for (int batch = 0; batch < 2; ++batch) {  // the tracer's scratch space used again
        std::vector<RTCRayHit> traced = rays;
        for (std::size_t i = 0; i < count; ++i) {
          pending[i].rayHit = &traced[i];
        }
        tracer.trace(square.scene(), pending);
        for (std::size_t i = 0; i < count; ++i) {
          SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(count) +
                       " rays, ray " + std::to_string(i));
          const bool expectHit = expected[i].hit.geomID != RTC_INVALID_GEOMETRY_ID;
          if (pending[i].occlusionOnly) {
            EXPECT_EQ(traced[i].hit.geomID, expectHit ? 0u : RTC_INVALID_GEOMETRY_ID);
            continue;
          }
          ASSERT_EQ(traced[i].hit.geomID, expected[i].hit.geomID);
          if (expectHit) {
            EXPECT_EQ(traced[i].hit.primID, expected[i].hit.primID);
            EXPECT_NEAR(traced[i].ray.tfar, expected[i].ray.tfar, 1e-5f);
          }
        }
      }
    }
  }
}

}  // namespace
