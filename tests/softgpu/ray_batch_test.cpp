// The batch tracer groups rays by program position and traces each group as packets or one
// ray at a time; whatever the grouping, every ray must come back with the hit a single query
// gives it, and an occlusion query with whether that query hit. A stream of rays written in
// Embree's structure-of-arrays form must hold the rays prepareRay writes, tell what the
// reference tests tell of them, and come back with the same hits.

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/raytracing_context.h"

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

softgpu::PixelRay pixelRayOf(const RTCRayHit& rayHit) {
  softgpu::PixelRay pixelRay;
  pixelRay.ray.origin[0] = rayHit.ray.org_x;
  pixelRay.ray.origin[1] = rayHit.ray.org_y;
  pixelRay.ray.origin[2] = rayHit.ray.org_z;
  pixelRay.ray.tMin = rayHit.ray.tnear;
  pixelRay.ray.direction[0] = rayHit.ray.dir_x;
  pixelRay.ray.direction[1] = rayHit.ray.dir_y;
  pixelRay.ray.direction[2] = rayHit.ray.dir_z;
  pixelRay.ray.tMax = rayHit.ray.tfar;
  return pixelRay;
}

// What the stream tells of `rays` and holds of them, against the references: each ray's
// record as prepareRayReference writes it (with no hit), whether all are traceable, and, if
// so, coherentPacketsReference.
void expectStreamOf(const std::vector<RTCRayHit>& rays, bool coherentReference,
                    softgpu::RayHitStream& stream) {
  std::vector<softgpu::PixelRay> pixelRays;
  for (const RTCRayHit& rayHit : rays) {
    pixelRays.push_back(pixelRayOf(rayHit));
  }
  stream.start(rays.size(), 0x1FFu);
  const softgpu::RayHitStream::Written written = stream.writeRays(pixelRays);
  bool traceable = true;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    RTCRayHit prepared{};
    const bool rayTraceable =
        softgpu::RayTracingContext::prepareRayReference(pixelRays[i].ray, 0x1FFu, prepared);
    traceable = traceable && rayTraceable;
    const RTCRayHit held = stream.rayHit(i);
    EXPECT_EQ(held.hit.geomID, RTC_INVALID_GEOMETRY_ID) << "ray " << i;
    EXPECT_EQ(held.hit.instID[0], RTC_INVALID_GEOMETRY_ID) << "ray " << i;
    if (rayTraceable) {
      EXPECT_EQ(std::memcmp(&held.ray, &prepared.ray, sizeof prepared.ray), 0) << "ray " << i;
    }
  }
  ASSERT_EQ(written.traceable, traceable);
  if (traceable) {
    EXPECT_EQ(written.coherent, coherentReference);
  }
}

}  // namespace

TEST(RayHitStream, TracesEveryRayToTheHitOfASingleQuery) {
  const SquareScene square;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> spread(-0.15f, 0.15f);
  softgpu::RayHitStream stream;
  softgpu::RayBatchTracer tracer;
  // Streams that go in coherent packets, and streams whose spread sends them in incoherent
  // packets (and, under a packet's length, one by one); the stream's arrays used again by
  // shorter and longer streams.
  for (const float wide : {0.0f, 3.0f}) {
    for (const std::size_t count : {std::size_t{300}, std::size_t{5}, std::size_t{40}}) {
      std::vector<RTCRayHit> rays;
      for (std::size_t i = 0; i < count; ++i) {
        // Within 30 degrees of the first ray, near z, unless spread wide; every fifth ray
        // passes the square by.
        const bool miss = i % 5 == 4;
        rays.push_back(i == 0 ? rayToward(0.05f, -0.02f, 1.0f)
                              : rayToward(spread(random) + (miss ? 0.4f : 0.0f) + (i % 2) * wide,
                                          spread(random) - (i % 3 == 0 ? wide : 0.0f), 1.0f));
      }
      std::vector<softgpu::PixelRay> pixelRays;
      for (const RTCRayHit& rayHit : rays) {
        pixelRays.push_back(pixelRayOf(rayHit));
      }
      stream.start(count, 0xFFu);
      const softgpu::RayHitStream::Written written = stream.writeRays(pixelRays);
      ASSERT_TRUE(written.traceable);
      EXPECT_EQ(written.coherent, wide == 0.0f);
      tracer.traceStream(square.scene(), stream, count, written.coherent);
      for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::to_string(count) + " rays, spread " + std::to_string(wide) + ", ray " +
                     std::to_string(i));
        RTCRayHit expected = rays[i];
        softgpu::traceSingleRay(square.scene(), expected);
        const RTCRayHit traced = stream.rayHit(i);
        ASSERT_EQ(traced.hit.geomID, expected.hit.geomID);
        EXPECT_EQ(traced.hit.instID[0], expected.hit.instID[0]);
        if (expected.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
          EXPECT_EQ(traced.hit.primID, expected.hit.primID);
          EXPECT_NEAR(traced.ray.tfar, expected.ray.tfar, 1e-5f);
          EXPECT_NEAR(traced.hit.u, expected.hit.u, 1e-5f);
          EXPECT_NEAR(traced.hit.v, expected.hit.v, 1e-5f);
        }
      }
    }
  }
}

// The fast coherence test against its reference, on groups that straddle every bound it
// tests: directions spread around the cone's edge (cosine 0.8 to the first ray), origins
// and directions around the largest component a packet takes, opposite and zero-length
// directions, each odd ray at every place of groups of 1 to 40 rays (the fast form takes
// eight rays at a time, then the rest). The stream's writing tells the same of the rays (four
// at a time, then the rest), and whether they are all traceable.
TEST(RayBatchTracer, CoherenceTestAgreesWithItsReference) {
  softgpu::RayHitStream stream;
  std::mt19937 random(20261218);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float edge = std::acos(0.8f);
  // A direction at `angle` from (0, 0, 1), turned by `turn` around it, of length `length`.
  const auto aimed = [](float angle, float turn, float length) {
    return rayToward(length * std::sin(angle) * std::cos(turn),
                     length * std::sin(angle) * std::sin(turn), length * std::cos(angle));
  };
  struct Odd {
    const char* name;
    RTCRayHit ray;
  };
  RTCRayHit farOrigin = aimed(0.1f, 0.0f, 1.0f);
  farOrigin.ray.org_y = 1.9e18f;
  RTCRayHit originAtBound = aimed(0.1f, 0.0f, 1.0f);
  originAtBound.ray.org_x = -1.844e18f;
  RTCRayHit hugeNear = aimed(0.1f, 0.0f, 1.0f);
  hugeNear.ray.tnear = 1e30f;  // not a component the bound applies to
  const Odd odds[] = {
      {"just inside the cone", aimed(std::nextafter(edge, 0.0f), 1.0f, 1.0f)},
      {"on the cone's edge", aimed(edge, 2.0f, 1.0f)},
      {"just outside the cone", aimed(std::nextafter(edge, 2.0f), 3.0f, 1.0f)},
      {"opposite", rayToward(0.0f, 0.0f, -1.0f)},
      {"zero length", rayToward(0.0f, 0.0f, 0.0f)},
      {"long direction", aimed(0.2f, 0.5f, 1e15f)},
      {"direction beyond the bound", aimed(0.0f, 0.0f, 1.9e18f)},
      {"origin beyond the bound", farOrigin},
      {"origin at the bound", originAtBound},
      {"infinite origin",
       [] {
         RTCRayHit r = rayToward(0.0f, 0.0f, 1.0f);
         r.ray.org_z = INFINITY;
         return r;
       }()},
      {"huge tnear", hugeNear},
  };
  int coherentGroups = 0;
  int incoherentGroups = 0;
  for (const Odd& odd : odds) {
    for (std::size_t size = 1; size <= 40; ++size) {
      for (std::size_t place = 0; place < size; ++place) {
        std::vector<RTCRayHit> rays;
        for (std::size_t i = 0; i < size; ++i) {
          // The first ray along z, most within 0.3 of it, every ninth at the cone's edge
          // give or take a few units in the last place.
          const float angle = i == 0       ? 0.0f
                              : i % 9 == 8 ? edge * (1.0f + 4e-7f * unit(random))
                                           : 0.3f * unit(random);
          rays.push_back(aimed(angle, 3.0f * unit(random), 1.0f + 0.5f * unit(random)));
        }
        rays[place] = odd.ray;
        std::vector<RTCRayHit*> pointers;
        for (RTCRayHit& r : rays) {
          pointers.push_back(&r);
        }
        const bool reference = softgpu::coherentPacketsReference(pointers);
        ASSERT_EQ(softgpu::coherentPackets(pointers), reference)
            << odd.name << " at " << place << " of " << size;
        SCOPED_TRACE(std::string(odd.name) + " at " + std::to_string(place) + " of " +
                     std::to_string(size));
        expectStreamOf(rays, reference, stream);
        if (HasFatalFailure()) {
          return;
        }
        (reference ? coherentGroups : incoherentGroups) += 1;
      }
    }
  }
  EXPECT_GT(coherentGroups, 500);
  EXPECT_GT(incoherentGroups, 500);
}
