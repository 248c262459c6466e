#pragma once
// The floor under the ray dispatch: a frame's recorded rays traced again through Embree
// alone, on all cores, into a scene rebuilt from the same meshes and placements with the
// device's own scene settings. Once one ray at a time in the dispatch's order, once in
// coherent 16-ray packets with the rays grouped by kind, light, depth and screen tile.

#include <embree3/rtcore.h>

#include <cstdint>
#include <span>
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

// Orders of the rays (indices into the pixel-grouped list): the dispatch's, 16 x 16 pixel
// tiles in row order and each pixel's rays in trace order, cut into tiles for the threads;
// and the coherent one.
struct DispatchOrder {
  std::vector<std::uint32_t> rays;
  std::vector<std::size_t> tileStarts;  // one more than there are tiles
};
DispatchOrder dispatchOrder(std::span<const RecordedRay> rays, std::uint32_t width,
                            std::uint32_t height);
std::vector<std::uint32_t> coherentOrder(std::span<const RecordedRay> rays,
                                         std::span<const RayClass> classes);

// Each fills `hits` (one per ray, same index as `rays`).
void traceOneByOne(RTCScene scene, std::span<const RecordedRay> rays, const DispatchOrder& order,
                   std::span<ReplayHit> hits);
void traceCoherentPackets(RTCScene scene, std::span<const RecordedRay> rays,
                          std::span<const std::uint32_t> order, std::span<ReplayHit> hits);

// How the replayed hits compare with the dispatch's. A ray aimed at a point on the edge two
// triangles share meets both at the same distance, and kernels may report either: such
// ties are counted apart from hits that really differ (a miss against a hit, another
// instance, or another triangle at another distance).
struct HitAgreement {
  std::uint64_t compared = 0;
  std::uint64_t differentHits = 0;
  std::uint64_t sharedEdgeTies = 0;      // same instance and distance, the other triangle
  std::uint64_t differentDistances = 0;  // same triangle, the distance differs in its bits
};
HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits);

struct FloorResult {
  ClockReading oneByOne;  // medians over the repeats
  ClockReading packets;
  HitAgreement oneByOneAgreement;
  HitAgreement packetAgreement;
};

FloorResult measureFloor(const raytracing::SceneAccelerationStructure& scene,
                         std::span<const RecordedRay> rays, std::span<const RayClass> classes,
                         std::uint32_t width, std::uint32_t height, int repeats);

}  // namespace framebench
