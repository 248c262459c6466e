/*
 * Works out what each recorded ray is from its nesting level and its place among its parent's
 * children, then tallies the result by depth. The classification walks the rays once with a stack
 * of open rays, so it depends on each pixel's rays being adjacent and in trace order. Counting
 * pairs rays and classes by index and therefore needs both lists in the same order.
 */
#include "tools/framebench/ray_classification.h"

#include "shaders/raytracing_constants.h"

namespace framebench {
namespace {

constexpr std::uint32_t probesPerHit = shaders::lightPointCount;
constexpr std::uint32_t childrenPerHit = probesPerHit + shaders::coneSampleCount;

// The rays of the current pixel whose hits may still receive children: one per nesting
// level, the latest ray traced at that level.
struct OpenRay {
  std::size_t index = 0;
  std::uint32_t children = 0;
};

// Probes come before cone rays, so with nine light points and four cone samples, position 8 is
// probe 8, position 10 is cone ray 10 - 9 = 1, and position 13 is unexpected.
RayClass childClass(std::uint32_t position) {
  if (position < probesPerHit) {
    return {RayKind::PROBE, static_cast<std::uint8_t>(position), false};
  }
  if (position < childrenPerHit) {
    return {RayKind::CONE, static_cast<std::uint8_t>(position - probesPerHit), false};
  }
  return {RayKind::UNEXPECTED, 0, false};
}

void grow(std::vector<std::uint64_t>& counts, std::uint32_t depth) {
  if (counts.size() <= depth) {
    counts.resize(depth + 1, 0);
  }
}

}  // namespace

std::vector<RayClass> classifyRays(std::span<const RecordedRay> rays) {
  std::vector<RayClass> classes(rays.size());
  std::vector<OpenRay> open;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const RecordedRay& ray = rays[i];
    const bool samePixel = i > 0 && rays[i - 1].x == ray.x && rays[i - 1].y == ray.y;
    if (!samePixel) {
      open.clear();
    }
    const std::uint32_t nesting = ray.nesting;
    if (nesting == 0) {
      classes[i] = {RayKind::PRIMARY, 0, false};
    } else if (open.size() < nesting) {
      classes[i] = {RayKind::UNEXPECTED, 0, false};
    } else {
      // Drops earlier rays at this level or deeper, which leaves the parent on top. For nestings
      // 0, 1, 1, 2 the third ray drops the second and becomes child 1 of the first; the fourth
      // becomes child 0 of the third.
      open.resize(nesting);
      OpenRay& parent = open.back();
      classes[parent.index].shaded = true;
      classes[i] = childClass(parent.children++);
    }
    if (open.size() > nesting) {
      open.resize(nesting);
    }
    // A ray that skipped a level is not opened, so entry d of the stack stays the ray at nesting d
    // and later deeper rays find no false parent.
    if (open.size() == nesting) {
      open.push_back({i, 0});
    }
  }
  return classes;
}

RayCounts countRays(std::span<const RecordedRay> rays, std::span<const RayClass> classes) {
  RayCounts counts;
  counts.total = rays.size();
  for (std::size_t i = 0; i < rays.size() && i < classes.size(); ++i) {
    const std::uint32_t depth = rays[i].nesting;
    switch (classes[i].kind) {
      case RayKind::PRIMARY:
        ++counts.primary;
        counts.primaryMisses += rays[i].hit ? 0 : 1;
        break;
      case RayKind::PROBE:
        grow(counts.probes, depth);
        ++counts.probes[depth];
        break;
      case RayKind::CONE:
        grow(counts.cones, depth);
        ++counts.cones[depth];
        break;
      case RayKind::UNEXPECTED:
        ++counts.unexpected;
        break;
    }
    // Independent of the kind: a probe that traced children counts both as a probe and as a shaded
    // hit of its own depth.
    if (classes[i].shaded) {
      grow(counts.shadedHits, depth);
      ++counts.shadedHits[depth];
    }
  }
  return counts;
}

}  // namespace framebench
