// The show's own room: every light probe aimed at a screen's centre (a point of the edge the
// screen's two triangles share) meets something. The room has no walls behind the screens,
// so a probe that slipped through the shared edge would escape the scene.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/math.h"
#include "shared_show_room.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

class ScreenProbeRecorder : public softgpu::RayObserver {
 public:
  void observe(const softgpu::ObservedRay& observed) override {
    const auto* payload = static_cast<const shaders::RayPayload*>(observed.payload);
    if (!shaders::isLightProbe(payload->rayType) || !aimedAtAScreenCentre(observed.ray)) {
      return;
    }
    const std::lock_guard lock(mutex_);
    ++probes;
    if (!observed.hit) {
      misses.push_back(observed);
    }
  }

  std::size_t probes = 0;
  std::vector<softgpu::ObservedRay> misses;

 private:
  static bool aimedAtAScreenCentre(const softgpu::RayDesc& ray) {
    const core::Float4 origin{ray.origin[0], ray.origin[1], ray.origin[2], 0};
    const core::Float4 direction{ray.direction[0], ray.direction[1], ray.direction[2], 0};
    for (const core::Float4& centre : show::screenLightPoints) {
      const core::Float4 toCentre =
          core::normalize3(core::subtract({centre.x, centre.y, centre.z, 0}, origin));
      if (core::dot3(toCentre, direction) > 1.0f - 1e-6f) {
        return true;
      }
    }
    return false;
  }

  std::mutex mutex_;
};

// At 50 s the model's hits send probes towards the screens' centres.
TEST(ShowRoomProbeTest, ProbesAimedAtScreenCentresNeverSlipThroughTheirSharedEdge) {
  bench::ShowRoom& room = raytracing_test::sharedShowRoom();
  room.buildFrame(50.0f);
  ScreenProbeRecorder recorder;
  {
    const softgpu::ScopedDeviceSettings settings(*room.gpu.device, {.rayObserver = &recorder});
    room.submit(room.recordDispatch());
  }

  EXPECT_GT(recorder.probes, 10000u);
  EXPECT_TRUE(recorder.misses.empty())
      << recorder.misses.size() << " of " << recorder.probes
      << " probes aimed at a screen centre escaped the room; first from pixel ("
      << recorder.misses.front().x << ", " << recorder.misses.front().y << ")";
}

}  // namespace
