#include "softgpu/raytracing/ray_batch.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace softgpu {
namespace {

#if defined(__x86_64__)
constexpr unsigned int flushDenormals = 0x8040u;  // FTZ | DAZ
unsigned int readFloatControl() {
  return _mm_getcsr();
}
void writeFloatControl(unsigned int control) {
  _mm_setcsr(control);
}
#elif defined(__aarch64__)
constexpr unsigned int flushDenormals = 1u << 24;  // FZ
unsigned int readFloatControl() {
  return __builtin_aarch64_get_fpcr();
}
void writeFloatControl(unsigned int control) {
  __builtin_aarch64_set_fpcr(control);
}
#else
#error "EmbreeFloatMode needs the floating-point control register of this processor"
#endif

// Packets pay off once they are full; below that single rays are as fast.
constexpr std::size_t packetSize = 16;
// About 37 degrees: probes from one patch of a surface toward one light stay far inside it.
constexpr float coherentCosine = 0.8f;

void intersectCoherent(RTCScene scene, std::span<RTCRayHit* const> rays) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  rtcIntersect1Mp(scene, &context, const_cast<RTCRayHit**>(rays.data()),
                  static_cast<unsigned>(rays.size()));
}

}  // namespace

EmbreeFloatMode::EmbreeFloatMode() : saved_(readFloatControl()) {
  writeFloatControl(saved_ | flushDenormals);
}

EmbreeFloatMode::~EmbreeFloatMode() {
  writeFloatControl(saved_);
}

void traceSingleRay(RTCScene scene, RTCRayHit& rayHit) {
  const EmbreeFloatMode floatMode;
  traceSingleRayAsIs(scene, rayHit);
}

void traceSingleRayAsIs(RTCScene scene, RTCRayHit& rayHit) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  rtcIntersect1(scene, &context, &rayHit);
}

bool directionsCoherent(std::span<RTCRayHit* const> rays) {
  if (rays.empty()) {
    return true;
  }
  // cos >= c, written without square roots: dot >= 0 and dot^2 >= c^2 |a|^2 |b|^2.
  const RTCRay& first = rays.front()->ray;
  const float firstLengthSquared =
      first.dir_x * first.dir_x + first.dir_y * first.dir_y + first.dir_z * first.dir_z;
  const float threshold = coherentCosine * coherentCosine * firstLengthSquared;
  for (const RTCRayHit* rayHit : rays) {
    const RTCRay& r = rayHit->ray;
    const float lengthSquared = r.dir_x * r.dir_x + r.dir_y * r.dir_y + r.dir_z * r.dir_z;
    const float dot = first.dir_x * r.dir_x + first.dir_y * r.dir_y + first.dir_z * r.dir_z;
    if (!(dot >= 0.0f && dot * dot >= threshold * lengthSquared)) {
      return false;
    }
  }
  return true;
}

RayBatchTracer::Group& RayBatchTracer::groupFor(std::uint32_t programPosition) {
  // Positions are hashes already; their low bits pick the slot.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = programPosition & mask;
  while (slots_[slot] != 0) {
    Group& group = groups_[slots_[slot] - 1];
    if (group.programPosition == programPosition) {
      return group;
    }
    slot = (slot + 1) & mask;
  }
  if (groupsInUse_ == groups_.size()) {
    groups_.emplace_back();
  }
  Group& group = groups_[groupsInUse_++];
  slots_[slot] = static_cast<std::uint32_t>(groupsInUse_);
  usedSlots_.push_back(slot);
  group.programPosition = programPosition;
  group.rays.clear();
  return group;
}

void RayBatchTracer::traceGroup(RTCScene scene, std::vector<RTCRayHit*>& rays) const {
  if (rays.size() >= packetSize && directionsCoherent(rays)) {
    intersectCoherent(scene, rays);
  } else {
    for (RTCRayHit* rayHit : rays) {
      traceSingleRayAsIs(scene, *rayHit);
    }
  }
}

void RayBatchTracer::trace(RTCScene scene, std::span<const PendingRay> rays) {
  const EmbreeFloatMode floatMode;
  groupsInUse_ = 0;
  // At most one group per ray: with at least twice as many slots as rays, probes stay short.
  std::size_t slotCount = 16;
  while (slotCount < 2 * rays.size()) {
    slotCount *= 2;
  }
  if (slots_.size() < slotCount) {
    slots_.assign(slotCount, 0);
  } else {
    for (const std::size_t slot : usedSlots_) {
      slots_[slot] = 0;
    }
  }
  usedSlots_.clear();
  // Neighbouring rays mostly leave the same position: its group is found again at once.
  Group* last = nullptr;
  for (const PendingRay& ray : rays) {
    if (last == nullptr || last->programPosition != ray.programPosition) {
      last = &groupFor(ray.programPosition);
    }
    last->rays.push_back(ray.rayHit);
  }
  for (std::size_t g = 0; g < groupsInUse_; ++g) {
    traceGroup(scene, groups_[g].rays);
  }
}

}  // namespace softgpu
