// With DeviceSettings::exactBarycentrics, the barycentrics a closest-hit program reads are
// those of the exact crossing of its ray with the hit triangle, rounded once to float. The
// triangle here is a sliver of the show's
// statue (1.1 long, 0.015 high) seen from 13.7 away, as the camera sees it at 50 s: Embree's
// own barycentrics for it are up to 4e-5 off, which puts the shading's hit position that far
// off its ray and changes the random cone directions hashed from it.

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <vector>

#include "core/math.h"
#include "raytracing_fixture.h"
#include "softgpu/api/device.h"
#include "softgpu/raytracing/raytracing_context.h"

namespace raytracing_test {
namespace {

using core::Float4;
using softgpu::RayDispatchMode;
using softgpu::RayTracingContext;

// The sliver's corners in its object space, and where the camera looked from.
constexpr Float4 sliver[3] = {{1.79996002f, 4.26187992f, 9.34778976f, 1},
                              {2.88602996f, 4.26187992f, 9.35132027f, 1},
                              {2.91000009f, 4.24684f, 9.33038044f, 1}};
constexpr Float4 eyeInObjectSpace{14.7458296f, 8.08867741f, 13.207387f, 1};

// The traced pixels: a grid of rays aimed at points across the sliver, away from its edges.
constexpr std::uint32_t gridWidth = 32;
constexpr std::uint32_t gridHeight = 16;

struct Aim {
  float u;  // weights of the second and third corners of the point aimed at
  float v;
};

Aim aimOf(std::uint32_t x, std::uint32_t y) {
  const float u = 0.05f + 0.9f * (static_cast<float>(x) + 0.5f) / gridWidth;
  const float v = (0.05f + 0.9f * (static_cast<float>(y) + 0.5f) / gridHeight) * (1.0f - u);
  return {u, v};
}

// What the programs see, per pixel: the ray and the barycentrics its hit was given (NaN for
// a miss). Each pixel's programs write only its own entry.
struct Record {
  softgpu::RayDesc ray;
  float barycentrics[2];
};
std::vector<Record> records(gridWidth* gridHeight);
core::Matrix placementInUse = core::matrixIdentity();

softgpu::RayDesc rayOf(std::uint32_t x, std::uint32_t y) {
  const Aim aim = aimOf(x, y);
  const Float4 corner[3] = {core::transformPoint(sliver[0], placementInUse),
                            core::transformPoint(sliver[1], placementInUse),
                            core::transformPoint(sliver[2], placementInUse)};
  const Float4 eye = core::transformPoint(eyeInObjectSpace, placementInUse);
  Float4 target;
  for (int c = 0; c < 3; ++c) {
    const auto at = [&](int k) { return (&corner[k].x)[c]; };
    (&target.x)[c] = at(0) + aim.u * (at(1) - at(0)) + aim.v * (at(2) - at(0));
  }
  const Float4 direction = core::normalize3(core::subtract(target, eye));
  softgpu::RayDesc ray;
  ray.origin[0] = eye.x;
  ray.origin[1] = eye.y;
  ray.origin[2] = eye.z;
  ray.direction[0] = direction.x;
  ray.direction[1] = direction.y;
  ray.direction[2] = direction.z;
  ray.tMin = 0.001f;
  ray.tMax = 1000.0f;
  return ray;
}

bool inGrid(std::uint32_t x, std::uint32_t y) {
  return x < gridWidth && y < gridHeight;
}

void recordingRayGeneration(RayTracingContext& context, std::uint32_t x, std::uint32_t y) {
  if (!inGrid(x, y)) {
    return;
  }
  Record& record = records[y * gridWidth + x];
  record.ray = rayOf(x, y);
  context.traceRay(record.ray, 0xFF, 0, 1, 0, record.barycentrics);
}

void recordingRayGenerationTile(RayTracingContext& context, const softgpu::PixelRect& tile) {
  std::vector<softgpu::PixelRay> rays;
  for (std::uint32_t y = tile.y0; y < tile.y1; ++y) {
    for (std::uint32_t x = tile.x0; x < tile.x1; ++x) {
      if (inGrid(x, y)) {
        Record& record = records[y * gridWidth + x];
        record.ray = rayOf(x, y);
        rays.push_back({x, y, record.ray, record.barycentrics});
      }
    }
  }
  context.traceRaysOfPixels(rays, 0xFF, 0, 1, 0);
}

void recordingClosestHit(RayTracingContext&, void* payload,
                         const softgpu::BuiltInTriangleIntersectionAttributes& attributes,
                         const softgpu::HitInfo&) {
  auto* barycentrics = static_cast<float*>(payload);
  barycentrics[0] = attributes.barycentrics[0];
  barycentrics[1] = attributes.barycentrics[1];
}

void recordingClosestHitBatch(RayTracingContext& context, std::span<softgpu::HitCall> calls) {
  for (softgpu::HitCall& call : calls) {
    recordingClosestHit(context, call.payload, call.attributes, call.hit);
    call.finished = true;
  }
}

void recordingMiss(RayTracingContext&, void* payload) {
  auto* barycentrics = static_cast<float*>(payload);
  barycentrics[0] = barycentrics[1] = std::numeric_limits<float>::quiet_NaN();
}

// Where the ray crosses the plane of the placed triangle, as weights of its second and third
// corners: the crossing point in double precision, then the weights by least squares in the
// plane (an other way than the dispatch's).
std::array<double, 2> exactBarycentrics(const softgpu::RayDesc& ray, const core::Matrix& place) {
  double corner[3][3];
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      corner[k][c] = double{sliver[k].x} * place.m[0][c] + double{sliver[k].y} * place.m[1][c] +
                     double{sliver[k].z} * place.m[2][c] + double{place.m[3][c]};
    }
  }
  double e1[3];
  double e2[3];
  double w[3];
  for (int c = 0; c < 3; ++c) {
    e1[c] = corner[1][c] - corner[0][c];
    e2[c] = corner[2][c] - corner[0][c];
  }
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  double toPlane = 0.0;
  double along = 0.0;
  for (int c = 0; c < 3; ++c) {
    toPlane += (corner[0][c] - double{ray.origin[c]}) * n[c];
    along += double{ray.direction[c]} * n[c];
  }
  const double t = toPlane / along;
  for (int c = 0; c < 3; ++c) {
    w[c] = double{ray.origin[c]} + t * double{ray.direction[c]} - corner[0][c];
  }
  const auto dot = [](const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const double a11 = dot(e1, e1);
  const double a12 = dot(e1, e2);
  const double a22 = dot(e2, e2);
  const double b1 = dot(w, e1);
  const double b2 = dot(w, e2);
  const double det = a11 * a22 - a12 * a12;
  return {(b1 * a22 - b2 * a12) / det, (a11 * b2 - a12 * b1) / det};
}

struct BarycentricsCase {
  const char* name;
  RayDispatchMode mode;
  bool tileProgram;  // the tile's rays traced together, their hits through the batch form
  bool placed;       // the sliver turned, stretched and moved by its instance
  bool exact;        // DeviceSettings::exactBarycentrics
};

void PrintTo(const BarycentricsCase& c, std::ostream* out) {
  *out << c.name;
}

class HitBarycentricsTest : public RayTracingFixture,
                            public ::testing::WithParamInterface<BarycentricsCase> {};

TEST_P(HitBarycentricsTest, AreTheExactCrossingRoundedToFloat) {
  const BarycentricsCase& c = GetParam();
  if (c.tileProgram) {
    useProbeProgram({"barycentrics_probe_tile", recordingRayGeneration, recordingRayGenerationTile,
                     recordingClosestHit, recordingMiss, sizeof(float) * 2,
                     recordingClosestHitBatch});
  } else {
    useProbeProgram({"barycentrics_probe", recordingRayGeneration, nullptr, recordingClosestHit,
                     recordingMiss, sizeof(float) * 2});
  }
  placementInUse =
      c.placed ? core::matrixMultiply(core::matrixMultiply(core::matrixRotationY(0.7f),
                                                           core::matrixScaling(1.3f, 0.8f, 1.1f)),
                                      core::matrixTranslation(-3.0f, 1.5f, 20.0f))
               : core::matrixIdentity();
  const core::Vertex vertices[3] = {{sliver[0], {1, 1, 1, 1}, {0, 0, 0, 1}},
                                    {sliver[1], {1, 1, 1, 1}, {1, 0, 0, 1}},
                                    {sliver[2], {1, 1, 1, 1}, {0, 1, 0, 1}}};
  const std::uint32_t indices[3] = {0, 1, 2};
  TestMesh& mesh = addMesh(vertices, indices);
  raytracing::addInstance(scene, mesh.structure, instanceConstants(placementInUse, 0.0f, 0.0f));
  for (Record& record : records) {
    record.barycentrics[0] = record.barycentrics[1] = -1.0f;
  }
  {
    const softgpu::ScopedDeviceSettings settings(
        *gpu.device, {.rayDispatchMode = c.mode, .exactBarycentrics = c.exact});
    ASSERT_TRUE(traceFrame());
  }

  // One float step at 1: the rounding of a weight below 1 is at most half of it.
  const double allowed = std::numeric_limits<float>::epsilon();
  std::size_t hits = 0;
  std::size_t wrong = 0;
  double worst = 0.0;
  for (const Record& record : records) {
    if (std::isnan(record.barycentrics[0])) {
      continue;
    }
    ++hits;
    const std::array<double, 2> exact = exactBarycentrics(record.ray, placementInUse);
    const double error = std::max(std::fabs(record.barycentrics[0] - exact[0]),
                                  std::fabs(record.barycentrics[1] - exact[1]));
    worst = std::max(worst, error);
    wrong += error > allowed ? 1 : 0;
  }
  std::printf("%zu of %zu rays hit the sliver; worst barycentric error %.3g\n", hits,
              records.size(), worst);
  EXPECT_GE(hits, records.size() * 9 / 10);
  if (c.exact) {
    EXPECT_EQ(wrong, 0u) << "worst error " << worst;
  } else {
    // Embree's own, in float relative to the ray's origin: off by far more on this sliver.
    EXPECT_GT(worst, 100 * allowed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispatches, HitBarycentricsTest,
    testing::Values(
        BarycentricsCase{"OneRayAtATime", RayDispatchMode::ONE_RAY_AT_A_TIME, false, false, true},
        BarycentricsCase{"Batched", RayDispatchMode::BATCHED, false, false, true},
        BarycentricsCase{"BatchedTiles", RayDispatchMode::BATCHED, true, false, true},
        BarycentricsCase{"OneRayAtATimePlaced", RayDispatchMode::ONE_RAY_AT_A_TIME, false, true,
                         true},
        BarycentricsCase{"BatchedTilesPlaced", RayDispatchMode::BATCHED, true, true, true},
        BarycentricsCase{"EmbreesOwn", RayDispatchMode::ONE_RAY_AT_A_TIME, false, false, false},
        BarycentricsCase{"EmbreesOwnBatchedTiles", RayDispatchMode::BATCHED, true, false, false}),
    [](const testing::TestParamInfo<BarycentricsCase>& param) { return param.param.name; });

}  // namespace
}  // namespace raytracing_test
