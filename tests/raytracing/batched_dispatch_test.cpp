// The batched dispatch against the one-ray-at-a-time recursion on the show's own room: the
// colour, normal and world-position images must agree. Embree's packet kernels may differ
// from its single-ray kernel in the last bits of a hit, or, where a ray meets two triangles
// at exactly the same distance (an edge two letter cells share), choose the other triangle.
// So a pixel may differ only rarely: by a few half-float steps, or because its rays met such
// a tie, which the test finds by replaying the pixel's rays in both modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "shared_show_room.h"
#include "softgpu/api/resource.h"
#include "softgpu/memory/half.h"
#include "softgpu/raytracing/dispatch_rays.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

using softgpu::ObservedRay;
using softgpu::RayDispatchMode;

using Pixel = std::pair<std::uint32_t, std::uint32_t>;
using raytracing_test::Images;

// The three images of show time t traced in the given mode, as half-float texels.
Images traceRoom(float t, RayDispatchMode mode, softgpu::RayObserver* observer = nullptr) {
  bench::ShowRoom& r = raytracing_test::sharedShowRoom();
  r.buildFrame(t);
  {
    const softgpu::ScopedDeviceSettings settings(
        *r.gpu.device, {.rayDispatchMode = mode, .rayObserver = observer});
    r.submit(r.recordDispatch());
  }
  return raytracing_test::outputImages(r);
}

// Distance in representable half-float steps between two values of the same sign; a large
// number when signs or NaN-ness differ.
int halfSteps(std::uint16_t a, std::uint16_t b) {
  if (a == b) {
    return 0;
  }
  const bool aNaN = std::isnan(softgpu::halfToFloat(a));
  const bool bNaN = std::isnan(softgpu::halfToFloat(b));
  if (aNaN || bNaN || ((a ^ b) & 0x8000) != 0) {
    return 1 << 16;
  }
  return std::abs(static_cast<int>(a & 0x7fff) - static_cast<int>(b & 0x7fff));
}

// The largest difference of the pixel's texels across the images, in half-float steps.
int pixelSteps(const Images& a, const Images& b, std::size_t pixel) {
  int steps = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      steps = std::max(steps, halfSteps(a[i][pixel * 4 + c], b[i][pixel * 4 + c]));
    }
  }
  return steps;
}

// Records the rays of chosen pixels, in the order each pixel traced them.
class PixelRays final : public softgpu::RayObserver {
 public:
  explicit PixelRays(std::set<Pixel> pixels) : pixels_(std::move(pixels)) {}
  void observe(const ObservedRay& ray) override {
    if (pixels_.count({ray.x, ray.y}) != 0) {
      const std::lock_guard lock(mutex_);
      rays_[{ray.x, ray.y}].push_back(ray);
    }
  }
  const std::vector<ObservedRay>& of(Pixel pixel) { return rays_[pixel]; }

 private:
  std::set<Pixel> pixels_;
  std::mutex mutex_;
  std::map<Pixel, std::vector<ObservedRay>> rays_;
};

std::map<Pixel, std::vector<ObservedRay>> recordRays(float t, RayDispatchMode mode,
                                                     const std::set<Pixel>& pixels) {
  PixelRays recorder(pixels);
  traceRoom(t, mode, &recorder);
  std::map<Pixel, std::vector<ObservedRay>> rays;
  for (const Pixel& pixel : pixels) {
    rays[pixel] = recorder.of(pixel);
  }
  return rays;
}

bool sameHit(const ObservedRay& a, const ObservedRay& b) {
  return a.hit == b.hit && (!a.hit || (a.instanceIndex == b.instanceIndex &&
                                       a.primitiveIndex == b.primitiveIndex && a.hitT == b.hitT));
}

// True when the first ray on which the two modes part met two triangles at the same distance.
bool partedOnATie(const std::vector<ObservedRay>& reference,
                  const std::vector<ObservedRay>& batched) {
  for (std::size_t i = 0; i < std::min(reference.size(), batched.size()); ++i) {
    if (!sameHit(reference[i], batched[i])) {
      return reference[i].hit && batched[i].hit && reference[i].hitT == batched[i].hitT;
    }
  }
  return false;
}

class BatchedDispatch : public testing::TestWithParam<float> {};

TEST_P(BatchedDispatch, GivesTheImagesOfTheOneRayAtATimeRecursion) {
  const float t = GetParam();
  const Images reference = traceRoom(t, RayDispatchMode::ONE_RAY_AT_A_TIME);
  const Images batched = traceRoom(t, RayDispatchMode::BATCHED);
  const std::uint32_t width = raytracing_test::sharedShowRoom().outputs.images[0]->width();
  const std::size_t pixels = reference[0].size() / 4;
  ASSERT_GT(pixels, 0u);
  std::set<Pixel> differing;
  int largestSteps = 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    if (const int steps = pixelSteps(reference, batched, p); steps > 0) {
      differing.insert(
          {static_cast<std::uint32_t>(p % width), static_cast<std::uint32_t>(p / width)});
      largestSteps = std::max(largestSteps, steps);
    }
  }
  const double share = static_cast<double>(differing.size()) / static_cast<double>(pixels);
  std::printf("t = %.1f s: %zu of %zu pixels differ (%.4f %%), at most %d half-float steps\n", t,
              differing.size(), pixels, share * 100.0, largestSteps);
  EXPECT_LT(share, 0.001);
  if (differing.empty()) {
    return;
  }
  auto referenceRays = recordRays(t, RayDispatchMode::ONE_RAY_AT_A_TIME, differing);
  auto batchedRays = recordRays(t, RayDispatchMode::BATCHED, differing);
  std::size_t ties = 0;
  for (const Pixel& pixel : differing) {
    if (partedOnATie(referenceRays[pixel], batchedRays[pixel])) {
      ++ties;
      continue;
    }
    const std::size_t p = std::size_t{pixel.second} * width + pixel.first;
    EXPECT_LE(pixelSteps(reference, batched, p), 4)
        << "pixel (" << pixel.first << ", " << pixel.second << ") differs beyond a tie";
  }
  std::printf("  of which %zu met two triangles at the same distance\n", ties);
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, BatchedDispatch,
                         testing::Values(10.0f, 50.0f, 55.0f, 60.0f, 70.0f, 86.5f, 95.0f, 101.0f));

}  // namespace
