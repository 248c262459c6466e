#pragma once
// Tracing many rays in one call. Rays that leave the same program position of many pixels
// (the same TraceRay call at the same nesting, such as every pixel's probe toward one light)
// tend to run side by side; such a group goes to Embree as coherent 16-ray packets, which
// share the traversal. Groups whose directions spread, such as rays into random cones, go
// one ray at a time, where packets would only add work.

#include <embree3/rtcore.h>

#include <cstdint>
#include <span>
#include <vector>

namespace softgpu {

struct PendingRay {
  RTCRayHit* rayHit = nullptr;        // traced in place
  std::uint32_t programPosition = 0;  // rays with equal positions are likely coherent
};

// Closest-hit queries for every ray, the results written into each RTCRayHit. `groups` is
// scratch space kept by the caller so that no batch allocates.
class RayBatchTracer {
 public:
  void trace(RTCScene scene, std::span<const PendingRay> rays);

 private:
  struct Group {
    std::uint32_t programPosition = 0;
    std::vector<RTCRayHit*> rays;
  };
  Group& groupFor(std::uint32_t programPosition);
  void traceGroup(RTCScene scene, std::vector<RTCRayHit*>& rays) const;

  std::vector<Group> groups_;
  std::size_t groupsInUse_ = 0;
  // The groups in use by position: open addressing, each slot 0 or a group's index plus 1.
  // A batch of many nested calls holds many groups; a search through them all per ray
  // would cost more than the ray.
  std::vector<std::uint32_t> slots_;
  std::vector<std::size_t> usedSlots_;  // emptied at the next batch, instead of every slot
};

// Embree traverses fastest with denormals flushed to zero (MXCSR's FTZ and DAZ on x86-64,
// FPCR's FZ on AArch64, which flushes inputs and results alike). The mode holds only while Embree
// runs: the programs' own arithmetic keeps the thread's usual mode.
class EmbreeFloatMode {
 public:
  EmbreeFloatMode();
  ~EmbreeFloatMode();
  EmbreeFloatMode(const EmbreeFloatMode&) = delete;
  EmbreeFloatMode& operator=(const EmbreeFloatMode&) = delete;

 private:
  unsigned int saved_;  // the thread's floating-point control register before
};

// One ray at once, in Embree's float mode; AsIs when the caller has set the mode.
void traceSingleRay(RTCScene scene, RTCRayHit& rayHit);
void traceSingleRayAsIs(RTCScene scene, RTCRayHit& rayHit);

// Rays whose directions all lie within a narrow cone around the first one's.
bool directionsCoherent(std::span<RTCRayHit* const> rays);

}  // namespace softgpu
