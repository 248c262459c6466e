#pragma once
// What each traced ray of a show frame is. A shaded hit traces first one light probe per
// light point, then the cone rays; a ray one nesting level deeper than the ray before it, of
// the same pixel, is a child of that ray's hit. So a ray's kind follows from its position
// among its parent's children, whatever the payload made of it.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/framebench/ray_recorder.h"

namespace framebench {

enum class RayKind : std::uint8_t {
  PRIMARY,
  PROBE,       // child 0 to 8 of a shaded hit: toward light point `index`
  CONE,        // child 9 to 12: cone ray `index`
  UNEXPECTED,  // a child past the thirteenth, or a ray with no parent
};

struct RayClass {
  RayKind kind = RayKind::PRIMARY;
  std::uint8_t index = 0;
  bool shaded = false;  // its hit traced children
};

// `rays` are grouped by pixel, each pixel's in trace order (RayRecorder::takeRays).
std::vector<RayClass> classifyRays(std::span<const RecordedRay> rays);

// Counts per nesting depth: index d holds the rays at nesting d.
struct RayCounts {
  std::uint64_t total = 0;
  std::uint64_t primary = 0;
  std::uint64_t primaryMisses = 0;
  std::vector<std::uint64_t> probes;
  std::vector<std::uint64_t> cones;
  std::vector<std::uint64_t> shadedHits;
  std::uint64_t unexpected = 0;
};

RayCounts countRays(std::span<const RecordedRay> rays, std::span<const RayClass> classes);

}  // namespace framebench
