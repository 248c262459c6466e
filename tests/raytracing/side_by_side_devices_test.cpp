// Settings belong to a device: two devices with different settings, dispatching at the same
// time from two threads, each give what they give alone, and each observer sees the rays of
// its own device's dispatch only.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared_show_room.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

using raytracing_test::Images;
using softgpu::RayDispatchMode;

class RayCount final : public softgpu::RayObserver {
 public:
  void observe(const softgpu::ObservedRay&) override {
    rays_.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint64_t rays() const { return rays_.load(); }

 private:
  std::atomic<std::uint64_t> rays_{0};
};

struct Traced {
  Images images;
  std::uint64_t rays = 0;
};

Traced traceRoom(bench::ShowRoom& room, float t, RayDispatchMode mode) {
  RayCount count;
  room.buildFrame(t);
  {
    const softgpu::ScopedDeviceSettings settings(*room.gpu.device,
                                                 {.rayDispatchMode = mode, .rayObserver = &count});
    room.submit(room.recordDispatch());
  }
  return {raytracing_test::outputImages(room), count.rays()};
}

TEST(DeviceSettings, TwoDevicesWithDifferentSettingsDispatchSideBySide) {
  // The statue's time: nested rays, parked fibers and batches of every kind.
  constexpr float t = 70.0f;
  bench::ShowRoom& batchedRoom = raytracing_test::sharedShowRoom();
  bench::ShowRoom referenceRoom;
  raytracing_test::paintEffectTargets(referenceRoom);

  const Traced batchedAlone = traceRoom(batchedRoom, t, RayDispatchMode::BATCHED);
  const Traced referenceAlone = traceRoom(referenceRoom, t, RayDispatchMode::ONE_RAY_AT_A_TIME);
  ASSERT_GT(batchedAlone.rays, 480'000u);
  // The two modes part on shared-edge ties only; were the settings shared, one of the
  // dispatches below would run in the other's mode.
  ASSERT_NE(batchedAlone.images, referenceAlone.images);

  for (int round = 0; round < 3; ++round) {
    Traced batched;
    Traced reference;
    std::thread batchedThread(
        [&] { batched = traceRoom(batchedRoom, t, RayDispatchMode::BATCHED); });
    std::thread referenceThread(
        [&] { reference = traceRoom(referenceRoom, t, RayDispatchMode::ONE_RAY_AT_A_TIME); });
    batchedThread.join();
    referenceThread.join();
    EXPECT_EQ(batched.rays, batchedAlone.rays) << "round " << round;
    EXPECT_EQ(reference.rays, referenceAlone.rays) << "round " << round;
    EXPECT_TRUE(batched.images == batchedAlone.images) << "round " << round;
    EXPECT_TRUE(reference.images == referenceAlone.images) << "round " << round;
  }
}

}  // namespace
