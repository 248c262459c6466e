// A tile's camera rays traced as one stream of Embree's structure-of-arrays records against
// the same rays traced as RTCRayHits grouped like any other batch (the reference form):
// Embree must find the same hit for every camera ray, and the show's room must give the very
// same colour, normal and world-position images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "shared_show_room.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

using raytracing_test::Images;

// What each pixel's camera ray met; each pixel's entry is written by the one thread tracing
// it.
class CameraRayHits final : public softgpu::RayObserver {
 public:
  CameraRayHits(std::uint32_t width, std::uint32_t height)
      : width_(width), hits_(std::size_t{width} * height) {}
  void observe(const softgpu::ObservedRay& ray) override {
    if (ray.nesting == 0) {
      Hit& hit = hits_[std::size_t{ray.y} * width_ + ray.x];
      hit.seen += 1;
      hit.hit = ray.hit;
      hit.instance = ray.instanceIndex;
      hit.primitive = ray.primitiveIndex;
      std::memcpy(&hit.t, &ray.hitT, sizeof hit.t);
      std::memcpy(&hit.u, &ray.barycentrics[0], sizeof hit.u);
      std::memcpy(&hit.v, &ray.barycentrics[1], sizeof hit.v);
    }
  }
  struct Hit {
    int seen = 0;
    bool hit = false;
    std::uint32_t instance = 0;
    std::uint32_t primitive = 0;
    std::uint32_t t = 0;  // the floats' bits
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    bool operator==(const Hit&) const = default;
  };
  const std::vector<Hit>& hits() const { return hits_; }

 private:
  std::uint32_t width_;
  std::vector<Hit> hits_;
};

struct Traced {
  Images images;
  std::vector<CameraRayHits::Hit> hits;
};

Traced traceRoom(float t, bool streams) {
  bench::ShowRoom& r = raytracing_test::sharedShowRoom();
  r.buildFrame(t);
  const auto& image = *r.outputs.images[0];
  Traced traced;
  {
    const softgpu::ScopedDeviceSettings settings(*r.gpu.device, {.pixelRayStreams = streams});
    r.submit(r.recordDispatch());
    traced.images = raytracing_test::outputImages(r);
  }
  CameraRayHits observer(image.width(), image.height());
  {
    const softgpu::ScopedDeviceSettings settings(
        *r.gpu.device, {.rayObserver = &observer, .pixelRayStreams = streams});
    r.submit(r.recordDispatch());
  }
  traced.hits = observer.hits();
  return traced;
}

class PixelRayStreams : public testing::TestWithParam<float> {};

TEST_P(PixelRayStreams, FindTheHitsAndGiveTheImagesOfTheReferenceForm) {
  const float t = GetParam();
  const Traced reference = traceRoom(t, false);
  const Traced streamed = traceRoom(t, true);
  ASSERT_EQ(reference.hits.size(), streamed.hits.size());
  std::size_t hits = 0;
  std::size_t differing = 0;
  for (std::size_t p = 0; p < reference.hits.size(); ++p) {
    ASSERT_EQ(reference.hits[p].seen, 1) << "pixel " << p;
    hits += reference.hits[p].hit ? 1 : 0;
    differing += reference.hits[p] == streamed.hits[p] ? 0 : 1;
  }
  EXPECT_EQ(differing, 0u) << "camera rays at t = " << t;
  EXPECT_GT(hits, reference.hits.size() / 10);  // the screens and the statue fill part of the view
  ASSERT_EQ(reference.images.size(), 3u);
  for (std::size_t i = 0; i < reference.images.size(); ++i) {
    EXPECT_TRUE(reference.images[i] == streamed.images[i]) << "image " << i << " at t = " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, PixelRayStreams,
                         testing::Values(10.0f, 30.0f, 50.0f, 70.0f, 95.0f));

}  // namespace
