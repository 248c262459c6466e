#pragma once
// The floor under the ray dispatch: a frame's recorded rays traced again through Embree
// alone, on all cores, into a scene rebuilt from the same meshes and placements with the
// device's own scene settings. The rays are packed into Embree's own layouts before the
// clock starts and the hits read from them after it stops, so the times are Embree's alone:
// - one ray at a time, in the dispatch's order;
// - coherent 16-ray packets, the rays grouped by kind, light, depth and screen tile;
// - the best exact kernel per class of ray ("best floor"): camera rays and light probes of
//   the first bounce in coherent 16-ray packets, grouped by light, 16 x 16 tile and pixel;
//   the first bounce's cone rays (each pixel's four side by side) and every ray of the
//   second bounce in incoherent packets; the rays of the third bounce, whose programs read
//   only whether they hit, as incoherent occlusion packets.

#include <embree3/rtcore.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raytracing/acceleration_structures.h"
#include "tools/framebench/frame_measurement.h"
#include "tools/framebench/ray_classification.h"

namespace framebench {

class ReplayScene {
 public:
  explicit ReplayScene(const raytracing::SceneAccelerationStructure& scene);
  ~ReplayScene();
  ReplayScene(const ReplayScene&) = delete;
  ReplayScene& operator=(const ReplayScene&) = delete;

  RTCScene scene() const { return topLevel_; }

 private:
  RTCScene topLevel_ = nullptr;
  std::vector<RTCScene> bottomLevels_;
};

struct ReplayHit {
  bool hit = false;
  std::uint32_t instanceIndex = 0;
  std::uint32_t primitiveIndex = 0;
  float hitT = 0.0f;
};

// How rays go to Embree.
enum class Kernel {
  SINGLE,                // rtcIntersect1
  INTERSECT_COHERENT,    // rtcIntersect16, coherent flag
  INTERSECT_INCOHERENT,  // rtcIntersect16, incoherent flag
  OCCLUDED_INCOHERENT,   // rtcOccluded16, incoherent flag (never coherent: it hangs)
};

// Some of a frame's rays in one order, for one kernel.
struct RaySet {
  std::string label;
  Kernel kernel = Kernel::SINGLE;
  std::vector<std::uint32_t> rays;  // indices into the recorded rays
};

// The dispatch's order (16 x 16 pixel tiles in row order, each pixel's rays in trace order)
// and the coherent one (kind, depth, light or cone, tile, pixel).
RaySet dispatchOrderSet(std::span<const RecordedRay> rays);
RaySet coherentPacketSet(std::span<const RecordedRay> rays, std::span<const RayClass> classes);
// The best floor's classes.
std::vector<RaySet> bestKernelSets(std::span<const RecordedRay> rays,
                                   std::span<const RayClass> classes);

// How the replayed hits compare with the dispatch's. A ray aimed at a point on the edge two
// triangles share meets both at the same distance, and kernels may report either: such
// ties are counted apart from hits that really differ (a miss against a hit, another
// instance, or another triangle at another distance). An occlusion query is compared by
// hit or miss alone.
struct HitAgreement {
  std::uint64_t compared = 0;
  std::uint64_t differentHits = 0;
  std::uint64_t sharedEdgeTies = 0;      // same instance and distance, the other triangle
  std::uint64_t differentDistances = 0;  // same triangle, the distance differs in its bits

  HitAgreement& operator+=(const HitAgreement& other);
};
HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits);
// The same for the rays of `set` only; `hits` are indexed as `rays`.
HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits,
                         const RaySet& set);

// A set's rays packed for its kernel, traced in place.
class PackedRays {
 public:
  PackedRays(const RaySet& set, std::span<const RecordedRay> rays);
  ~PackedRays();
  PackedRays(const PackedRays&) = delete;
  PackedRays& operator=(const PackedRays&) = delete;

  // Puts back the rays as packed, before another trace.
  void reset();
  // Traces every ray on all cores: the only work inside the clock.
  void trace(RTCScene scene);
  // The hits, written at the rays' indices.
  void readHits(std::span<ReplayHit> hits) const;

 private:
  struct Storage;
  Kernel kernel_;
  std::vector<std::uint32_t> rays_;
  Storage* pristine_;
  Storage* working_;
};

struct KernelRun {
  std::string label;
  std::uint64_t rays = 0;
  ClockReading time;  // median over the repeats
  HitAgreement agreement;
};

struct FloorResult {
  KernelRun oneByOne;
  KernelRun coherentPackets;
  std::vector<KernelRun> bestClasses;
  ClockReading best() const;  // the classes' medians added up
  HitAgreement bestAgreement() const;
};

FloorResult measureFloor(const raytracing::SceneAccelerationStructure& scene,
                         std::span<const RecordedRay> rays, std::span<const RayClass> classes,
                         int repeats);

}  // namespace framebench
