// Classifying a frame's traced rays by their place among their parent's children, on
// observed sequences made up for the purpose.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tools/framebench/ray_classification.h"

namespace {

using framebench::RayClass;
using framebench::RayKind;
using framebench::RecordedRay;

RecordedRay ray(std::uint32_t x, std::uint32_t nesting, bool hit = true) {
  RecordedRay r;
  r.x = x;
  r.nesting = nesting;
  r.hit = hit;
  return r;
}

// A shaded hit's thirteen children at `nesting`; `shadedCone` (0 to 3) names a cone ray whose
// own hit is shaded too, whose thirteen children follow it at once. -1: none.
void appendChildren(std::vector<RecordedRay>& rays, std::uint32_t x, std::uint32_t nesting,
                    int shadedCone) {
  for (int probe = 0; probe < 9; ++probe) {
    rays.push_back(ray(x, nesting, probe % 2 == 0));
  }
  for (int cone = 0; cone < 4; ++cone) {
    rays.push_back(ray(x, nesting));
    if (cone == shadedCone) {
      appendChildren(rays, x, nesting + 1, -1);
    }
  }
}

TEST(RayClassification, ChildrenAreProbesThenConeRaysByPosition) {
  std::vector<RecordedRay> rays;
  rays.push_back(ray(0, 0));
  appendChildren(rays, 0, 1, 2);
  const std::vector<RayClass> classes = framebench::classifyRays(rays);
  ASSERT_EQ(classes.size(), 1u + 13u + 13u);
  EXPECT_EQ(classes[0].kind, RayKind::PRIMARY);
  EXPECT_TRUE(classes[0].shaded);
  for (std::uint8_t j = 0; j < 9; ++j) {
    EXPECT_EQ(classes[1 + j].kind, RayKind::PROBE);
    EXPECT_EQ(classes[1 + j].index, j);
    EXPECT_FALSE(classes[1 + j].shaded);
  }
  // Cone rays 0, 1, 2 at positions 10 to 12, the shaded cone's children 13 to 25, cone 3 last.
  EXPECT_EQ(classes[10].kind, RayKind::CONE);
  EXPECT_EQ(classes[12].index, 2);
  EXPECT_TRUE(classes[12].shaded);
  EXPECT_EQ(classes[13].kind, RayKind::PROBE);
  EXPECT_EQ(classes[25].kind, RayKind::CONE);
  EXPECT_EQ(classes[25].index, 3);
  EXPECT_EQ(classes[26].kind, RayKind::CONE);
  EXPECT_EQ(classes[26].index, 3);
  EXPECT_FALSE(classes[26].shaded);
}

struct CountCase {
  const char* name;
  std::vector<RecordedRay> rays;
  std::uint64_t primary, primaryMisses;
  std::vector<std::uint64_t> probes, cones, shadedHits;
  std::uint64_t unexpected;
};

std::vector<RecordedRay> twoPixels() {
  // Pixel 0 misses; pixel 1's hit is shaded and its cone ray 1 is shaded again.
  std::vector<RecordedRay> rays = {ray(0, 0, false), ray(1, 0)};
  appendChildren(rays, 1, 1, 1);
  return rays;
}

std::vector<RecordedRay> lightsOnly() {
  // Every primary ray misses or meets a light source: nothing is shaded.
  return {ray(0, 0, false), ray(1, 0), ray(2, 0), ray(3, 0, false)};
}

std::vector<RecordedRay> orphansAndExtras() {
  // A child with no parent in its pixel, and a fourteenth child.
  std::vector<RecordedRay> rays = {ray(0, 1), ray(1, 0)};
  appendChildren(rays, 1, 1, -1);
  rays.push_back(ray(1, 1));
  return rays;
}

TEST(RayClassification, CountsPerKindAndDepth) {
  const CountCase cases[] = {
      {"two pixels", twoPixels(), 2, 1, {0, 9, 9}, {0, 4, 4}, {1, 1}, 0},
      {"lights only", lightsOnly(), 4, 2, {}, {}, {}, 0},
      {"orphans and extras", orphansAndExtras(), 1, 0, {0, 9}, {0, 4}, {1}, 2},
  };
  for (const CountCase& c : cases) {
    const auto counts = framebench::countRays(c.rays, framebench::classifyRays(c.rays));
    EXPECT_EQ(counts.total, c.rays.size()) << c.name;
    EXPECT_EQ(counts.primary, c.primary) << c.name;
    EXPECT_EQ(counts.primaryMisses, c.primaryMisses) << c.name;
    EXPECT_EQ(counts.probes, c.probes) << c.name;
    EXPECT_EQ(counts.cones, c.cones) << c.name;
    EXPECT_EQ(counts.shadedHits, c.shadedHits) << c.name;
    EXPECT_EQ(counts.unexpected, c.unexpected) << c.name;
  }
}

// Rays of several pixels reported from several threads at once come back grouped by pixel,
// each pixel's in the order they were reported.
TEST(RayRecorder, GroupsThePixelsOfAllThreadsInTraceOrder) {
  framebench::RayRecorder recorder;
  constexpr std::uint32_t pixelsPerThread = 200;
  constexpr std::uint32_t raysPerPixel = 14;
  const auto tracePixels = [&recorder](std::uint32_t firstPixel) {
    for (std::uint32_t p = firstPixel; p < firstPixel + pixelsPerThread; ++p) {
      for (std::uint32_t k = 0; k < raysPerPixel; ++k) {
        softgpu::ObservedRay observed;
        observed.x = p % 40;
        observed.y = p / 40;
        observed.nesting = k == 0 ? 0 : 1;
        observed.ray.tMax = static_cast<float>(k);  // the ray's place in its pixel
        recorder.observe(observed);
      }
    }
  };
  std::thread first(tracePixels, 0);
  std::thread second(tracePixels, pixelsPerThread);
  first.join();
  second.join();
  const std::vector<RecordedRay> rays = recorder.takeRays();
  ASSERT_EQ(rays.size(), 2 * pixelsPerThread * raysPerPixel);
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const std::uint32_t pixel = static_cast<std::uint32_t>(i / raysPerPixel);
    EXPECT_EQ(rays[i].y * 40 + rays[i].x, pixel);
    EXPECT_EQ(rays[i].ray.tMax, static_cast<float>(i % raysPerPixel));
  }
}

}  // namespace
