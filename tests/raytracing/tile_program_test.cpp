// Ray-generation programs for whole tiles, sequences of rays and closest-hit batches. A probe
// traces two rays per pixel along +z through a row of quads; the hits trace more rays behind
// their quads, as a sequence or one by one, so the hit programs wait on their fibers. The tile
// form makes the same calls through traceRaysOfPixels; both forms must give every pixel the
// same rays, in the same order, and the same images. Batch forms of the closest-hit and miss
// programs run the calls that trace nothing; the others must still run alone, as they would.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/math.h"
#include "core/render_size.h"
#include "raytracing_fixture.h"
#include "softgpu/raytracing/dispatch_rays.h"
#include "softgpu/raytracing/ray_observer.h"
#include "softgpu/raytracing/raytracing_context.h"
#include "softgpu/validation/validation.h"

namespace raytracing_test {
namespace {

using softgpu::PixelRay;
using softgpu::RayDispatchMode;
using softgpu::RayTracingContext;
using softgpu::RegisterType;

struct ProbePayload {
  float sum = 0.0f;    // instance IDs met, each weighted by the order it was met in
  float steps = 0.0f;  // programs run
  std::uint32_t depth = 0;
};

// What the tile form does wrong on purpose, for the misuse tests.
enum class TileFault { NONE, PIXEL_TWICE, PIXEL_OUTSIDE };
std::atomic<TileFault> tileFault{TileFault::NONE};

softgpu::RayDesc probeRay(std::uint32_t x, std::uint32_t y, int which) {
  softgpu::RayDesc ray;
  ray.origin[0] = -0.9f + 0.013f * static_cast<float>(x % 128);
  ray.origin[1] = -0.9f + 0.017f * static_cast<float>(y % 96) + 0.05f * static_cast<float>(which);
  ray.direction[0] = 0.001f * static_cast<float>(which);
  ray.direction[2] = 1.0f;
  ray.tMax = (x + y) % 7 == 0 ? 2.5f : 100.0f;  // some rays end before the first quad
  return ray;
}

void writeProbe(RayTracingContext& context, std::uint32_t x, std::uint32_t y,
                const ProbePayload& first, const ProbePayload& second) {
  context.writeOutput(0, x, y, {first.sum, first.steps, second.sum, second.steps});
}

void probeRayGeneration(RayTracingContext& context, std::uint32_t x, std::uint32_t y) {
  ProbePayload first;
  ProbePayload second;
  context.traceRay(probeRay(x, y, 0), 0xFF, 0, 1, 0, &first);
  second.sum = first.sum;  // the second ray depends on what the first found
  context.traceRay(probeRay(x, y, 1), 0xFF, 0, 1, 0, &second);
  writeProbe(context, x, y, first, second);
}

void probeRayGenerationTile(RayTracingContext& context, const softgpu::PixelRect& tile) {
  std::vector<ProbePayload> first;
  std::vector<ProbePayload> second;
  const std::size_t pixels = std::size_t{tile.x1 - tile.x0} * (tile.y1 - tile.y0);
  first.resize(pixels);
  second.resize(pixels);
  std::vector<PixelRay> rays;
  for (std::uint32_t y = tile.y0; y < tile.y1; ++y) {
    for (std::uint32_t x = tile.x0; x < tile.x1; ++x) {
      rays.push_back({x, y, probeRay(x, y, 0), &first[rays.size()]});
    }
  }
  if (tileFault == TileFault::PIXEL_TWICE) {
    rays.push_back(rays.front());
  } else if (tileFault == TileFault::PIXEL_OUTSIDE) {
    rays.push_back({tile.x1, tile.y0, probeRay(tile.x1, tile.y0, 0), &first[0]});
  }
  context.traceRaysOfPixels(rays, 0xFF, 0, 1, 0);
  rays.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    second[i].sum = first[i].sum;
    rays[i] = {rays[i].x, rays[i].y, probeRay(rays[i].x, rays[i].y, 1), &second[i]};
  }
  context.traceRaysOfPixels(rays, 0xFF, 0, 1, 0);
  for (std::size_t i = 0; i < pixels; ++i) {
    writeProbe(context, rays[i].x, rays[i].y, first[i], second[i]);
  }
}

softgpu::RayDesc rayBehind(const softgpu::HitInfo& hit, float dx) {
  softgpu::RayDesc behind;
  behind.origin[0] = 0.1f * static_cast<float>(hit.instanceID) + dx;
  behind.origin[1] = 0.2f;
  behind.origin[2] = hit.rayTCurrent;
  behind.direction[2] = 1.0f;
  behind.tMin = 0.01f;
  behind.tMax = 100.0f;
  return behind;
}

// The first hit traces two rays behind its quad as one sequence whose steps read and change
// the payload; the second hit one ray.
void probeClosestHit(RayTracingContext& context, void* payloadBytes,
                     const softgpu::BuiltInTriangleIntersectionAttributes&,
                     const softgpu::HitInfo& hit) {
  auto& payload = *static_cast<ProbePayload*>(payloadBytes);
  payload.steps += 1.0f;
  payload.sum = payload.sum * 3.0f + static_cast<float>(hit.instanceID + 1);
  const std::uint32_t depth = payload.depth++;
  if (depth == 0) {
    const softgpu::RayDesc rays[] = {rayBehind(hit, 0.0f),
                                     rayBehind(hit, 1.5f)};  // the second misses
    const auto prepare = [&](std::size_t k) {
      payload.steps += 10.0f * static_cast<float>(k);
      payload.depth = 1;
    };
    const auto finish = [&](std::size_t k) {
      payload.sum = payload.sum * 0.5f + static_cast<float>(k);
    };
    context.traceRaySequence(rays, {0xFF, 0, 1, 0}, payloadBytes, prepare, finish);
  } else if (depth == 1) {
    context.traceRay(rayBehind(hit, 0.0f), 0xFF, 0, 1, 0, payloadBytes);
  }
}

void probeMiss(RayTracingContext&, void* payload) {
  static_cast<ProbePayload*>(payload)->steps += 100.0f;
}

// Every ray a dispatch traces, per pixel in the order the pixel's programs traced them.
class RaysPerPixel final : public softgpu::RayObserver {
 public:
  using Ray = std::tuple<std::uint32_t, bool, std::uint32_t, float>;  // nesting, hit, instance, t

  void observe(const softgpu::ObservedRay& ray) override {
    const std::lock_guard lock(mutex_);
    rays_[{ray.x, ray.y}].emplace_back(ray.nesting, ray.hit, ray.instanceIndex, ray.hitT);
  }

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Ray>> rays_;

 private:
  std::mutex mutex_;
};

class TileProgramTest : public RayTracingFixture {
 protected:
  void SetUp() override {
    RayTracingFixture::SetUp();
    useProbeProgram({"tile_form_probe", probeRayGeneration, probeRayGenerationTile, probeClosestHit,
                     probeMiss, sizeof(ProbePayload)});
    TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
    for (float z : {3.0f, 4.0f, 6.0f}) {
      raytracing::addInstance(scene, quad.structure,
                              instanceConstants(core::matrixTranslation(0, 0, z), 0, 0));
    }
  }

  void TearDown() override {
    tileFault = TileFault::NONE;
    RayTracingFixture::TearDown();
  }

  struct Frame {
    std::vector<core::Float4> image;
    RaysPerPixel rays;
  };

  void trace(RayDispatchMode mode, Frame& frame) {
    {
      const softgpu::ScopedDeviceSettings settings(
          *gpu.device, {.rayDispatchMode = mode, .rayObserver = &frame.rays});
      ASSERT_TRUE(traceFrame());
    }
    for (std::uint32_t y = 0; y < std::uint32_t{core::renderHeight}; y += 3) {
      for (std::uint32_t x = 0; x < std::uint32_t{core::renderWidth}; x += 3) {
        frame.image.push_back(texel(0, x, y));
      }
    }
  }
};

bool sameTexels(const std::vector<core::Float4>& a, const std::vector<core::Float4>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w) {
      return false;
    }
  }
  return true;
}

TEST_F(TileProgramTest, TheTileFormTracesEachPixelsRaysInTheOrderOfThePerPixelForm) {
  Frame perPixel;
  Frame tiles;
  trace(RayDispatchMode::ONE_RAY_AT_A_TIME, perPixel);
  trace(RayDispatchMode::BATCHED, tiles);
  ASSERT_EQ(perPixel.rays.rays_.size(),
            std::size_t{core::renderWidth} * std::size_t{core::renderHeight});
  EXPECT_TRUE(perPixel.rays.rays_ == tiles.rays.rays_);
  EXPECT_TRUE(sameTexels(perPixel.image, tiles.image));
  // The probe really nests: the comparison covers parked hit programs and sequences. Each
  // camera ray meets a quad; of the two rays behind it one meets the next quad, which traces
  // one more ray, and one misses.
  const auto& corner = perPixel.rays.rays_.at({1, 1});
  EXPECT_EQ(corner.size(), 8u);
}

TEST_F(TileProgramTest, APixelListedTwiceOrOutsideTheTileIsReportedAndRunsNoProgram) {
  for (TileFault fault : {TileFault::PIXEL_TWICE, TileFault::PIXEL_OUTSIDE}) {
    Frame reference;
    trace(RayDispatchMode::ONE_RAY_AT_A_TIME, reference);
    tileFault = fault;
    std::vector<std::string> reports;
    Frame faulty;
    {
      softgpu::ScopedValidationHandler collect(
          [&reports](const std::string& message) { reports.push_back(message); });
      trace(RayDispatchMode::BATCHED, faulty);
    }
    tileFault = TileFault::NONE;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(
        reports[0].find(fault == TileFault::PIXEL_TWICE ? "listed twice" : "outside the tile"),
        std::string::npos)
        << reports[0];
    EXPECT_TRUE(sameTexels(reference.image, faulty.image));
  }
}

// Hits on one half of a quad's triangles end at once; the others go on as probeClosestHit.
bool endsAtOnce(const softgpu::BuiltInTriangleIntersectionAttributes& attributes) {
  return attributes.barycentrics[0] < 0.5f;
}

void endHit(ProbePayload& payload, const softgpu::HitInfo& hit) {
  payload.steps += 1000.0f;
  payload.sum = payload.sum * 7.0f + static_cast<float>(hit.instanceID);
}

void batchableClosestHit(RayTracingContext& context, void* payload,
                         const softgpu::BuiltInTriangleIntersectionAttributes& attributes,
                         const softgpu::HitInfo& hit) {
  if (endsAtOnce(attributes)) {
    endHit(*static_cast<ProbePayload*>(payload), hit);
    return;
  }
  probeClosestHit(context, payload, attributes, hit);
}

std::atomic<int> batchedCalls{0};
std::atomic<int> finishedCalls{0};

void batchableClosestHitBatch(RayTracingContext&, std::span<softgpu::HitCall> calls) {
  for (softgpu::HitCall& call : calls) {
    ++batchedCalls;
    if (endsAtOnce(call.attributes)) {
      endHit(*static_cast<ProbePayload*>(call.payload), call.hit);
      call.finished = true;
      ++finishedCalls;
    }
  }
}

std::atomic<int> batchedMisses{0};

void probeMissBatch(RayTracingContext& context, std::span<softgpu::MissCall> calls) {
  for (softgpu::MissCall& call : calls) {
    probeMiss(context, call.payload);
    call.finished = true;
    ++batchedMisses;
  }
}

class HitBatchTest : public RayTracingFixture {
 protected:
  void SetUp() override {
    RayTracingFixture::SetUp();
    TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
    for (float z : {3.0f, 4.0f, 6.0f}) {
      raytracing::addInstance(scene, quad.structure,
                              instanceConstants(core::matrixTranslation(0, 0, z), 0, 0));
    }
  }

  // The batched dispatch's image with the program given the batch form or not: the same
  // Embree queries either way, so any difference comes from the batch.
  std::vector<core::Float4> traceImage(bool withBatch) {
    useProbeProgram({withBatch ? "hit_batch_probe" : "hit_batch_probe_alone", probeRayGeneration,
                     probeRayGenerationTile, batchableClosestHit, probeMiss, sizeof(ProbePayload),
                     withBatch ? batchableClosestHitBatch : nullptr,
                     withBatch ? probeMissBatch : nullptr});
    EXPECT_TRUE(traceFrame());
    std::vector<core::Float4> image;
    for (std::uint32_t y = 0; y < std::uint32_t{core::renderHeight}; y += 3) {
      for (std::uint32_t x = 0; x < std::uint32_t{core::renderWidth}; x += 3) {
        image.push_back(texel(0, x, y));
      }
    }
    return image;
  }
};

TEST_F(HitBatchTest, BatchesRunTheCallsTheyFinishAndTheOthersRunAloneAsBefore) {
  const auto alone = traceImage(false);
  EXPECT_EQ(batchedCalls + batchedMisses, 0);
  const auto batched = traceImage(true);
  EXPECT_TRUE(sameTexels(alone, batched));
  // Both kinds of call were there: some finished by the batch, some left to run alone.
  EXPECT_GT(finishedCalls, 1000);
  EXPECT_LT(finishedCalls, batchedCalls - 1000);
  EXPECT_GT(batchedMisses, 1000) << "the camera rays that end before the first quad";
}

}  // namespace
}  // namespace raytracing_test
