/*
 * Holds one process-wide observer pointer without owning it; release store and acquire load let
 * readers see a fully built observer.
 */
#include "softgpu/raytracing/ray_observer.h"

#include <atomic>

namespace softgpu {
namespace {

std::atomic<RayObserver*> installedObserver{nullptr};

}  // namespace

void setRayObserver(RayObserver* observer) {
  installedObserver.store(observer, std::memory_order_release);
}

RayObserver* rayObserver() {
  return installedObserver.load(std::memory_order_acquire);
}

}  // namespace softgpu
