// The show's own room against the reference tracer of reference_tracer.h, at chosen pixels.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "reference_tracer.h"
#include "shared_show_room.h"
#include "show_reference_scene.h"
#include "softgpu/api/device.h"
#include "softgpu/api/resource.h"
#include "softgpu/raytracing/dispatch_rays.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

using core::Float4;
using Pixel = std::pair<std::uint32_t, std::uint32_t>;

// Records the rays of chosen pixels, in the order each pixel traced them.
class PixelRays final : public softgpu::RayObserver {
 public:
  explicit PixelRays(std::set<Pixel> pixels) : pixels_(std::move(pixels)) {}
  void observe(const softgpu::ObservedRay& ray) override {
    if (pixels_.count({ray.x, ray.y}) != 0) {
      const std::lock_guard lock(mutex_);
      rays_[{ray.x, ray.y}].push_back(ray);
    }
  }
  const std::vector<softgpu::ObservedRay>& of(Pixel pixel) { return rays_[pixel]; }

 private:
  std::set<Pixel> pixels_;
  std::mutex mutex_;
  std::map<Pixel, std::vector<softgpu::ObservedRay>> rays_;
};

// The statue seen at 50 s, with exact barycentrics (DeviceSettings::exactBarycentrics): the
// camera ray of pixel (782, 397) meets a sliver of it, a triangle 1.1 long and 0.015 high,
// from 13.7 away. The position its hit program shades is
// read back from the first probe's origin (the position plus a thousandth of the probe's unit
// direction, rounded once); it must be the reference's, which comes from the exact crossing,
// to the rounding of that origin. Interpolated from Embree's own barycentrics it lay 1.2e-5
// away, enough to change the random cone directions hashed from it.
TEST(ShowRoomReference, ShadedHitPositionsOnTheStatueAreTheExactCrossings) {
  bench::ShowRoom& room = raytracing_test::sharedShowRoom();
  room.buildFrame(50.0f);
  raytracing_test::ShowReferenceScene reference;
  raytracing_test::describeShowScene(
      room.meshStructures, room.cornellBox, room.meshList, room.scene, room.pipeline.sceneConstants,
      room.outputs.images[0]->width(), room.outputs.images[0]->height(), reference);
  const reference::Tracer tracer(reference.scene);
  // The pixel and its neighbours, on the statue's outline: most of them meet the statue.
  std::set<Pixel> pixels;
  for (std::uint32_t y = 396; y <= 398; ++y) {
    for (std::uint32_t x = 780; x <= 786; ++x) {
      pixels.insert({x, y});
    }
  }
  std::map<Pixel, reference::Pixel> expected;
  for (const Pixel& pixel : pixels) {
    expected[pixel] = tracer.tracePixel(pixel.first, pixel.second);
  }
  for (const auto mode :
       {softgpu::RayDispatchMode::ONE_RAY_AT_A_TIME, softgpu::RayDispatchMode::BATCHED}) {
    PixelRays rays(pixels);
    {
      const softgpu::ScopedDeviceSettings settings(
          *room.gpu.device,
          {.rayDispatchMode = mode, .rayObserver = &rays, .exactBarycentrics = true});
      room.submit(room.recordDispatch());
    }
    std::size_t shaded = 0;
    bool centreShaded = false;
    for (const Pixel& pixel : pixels) {
      // The camera ray, then the shading's first probe.
      const std::vector<softgpu::ObservedRay>& traced = rays.of(pixel);
      if (traced.size() < 2 || traced[0].nesting != 0 || traced[1].nesting != 1) {
        continue;
      }
      ++shaded;
      centreShaded = centreShaded || pixel == Pixel{782, 397};
      const softgpu::RayDesc& probe = traced[1].ray;
      const Float4 world = expected[pixel].world;
      const float expectedPosition[3] = {world.x, world.y, world.z};
      for (int c = 0; c < 3; ++c) {
        const double position = double{probe.origin[c]} - 0.001 * double{probe.direction[c]};
        // Half a float step of the origin, whose coordinates lie below 16, and a little more.
        EXPECT_NEAR(position, expectedPosition[c], 1e-6)
            << "pixel (" << pixel.first << ", " << pixel.second << "), coordinate " << c
            << ", mode " << static_cast<int>(mode);
      }
    }
    EXPECT_GE(shaded, pixels.size() * 2 / 3) << "the camera rays are expected to meet the statue";
    EXPECT_TRUE(centreShaded) << "pixel (782, 397) is expected to meet the statue";
  }
}

}  // namespace
