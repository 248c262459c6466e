#include "tools/framebench/ray_recorder.h"

#include <algorithm>

namespace framebench {

void RayRecorder::observe(const softgpu::ObservedRay& ray) {
  // One pixel's rays are reported one after the other, so a shared counter keeps their order
  // even when a later one comes from another thread.
  RecordedRay recorded;
  recorded.x = ray.x;
  recorded.y = ray.y;
  recorded.nesting = ray.nesting;
  recorded.ray = ray.ray;
  recorded.hit = ray.hit;
  recorded.instanceIndex = ray.instanceIndex;
  recorded.primitiveIndex = ray.primitiveIndex;
  recorded.hitT = ray.hitT;
  recorded.hitOnly = ray.hitOnly;
  recorded.order = nextOrder_.fetch_add(1, std::memory_order_relaxed);
  perThread_.local().push_back(recorded);
}

std::vector<RecordedRay> RayRecorder::takeRays() {
  std::vector<RecordedRay> rays;
  for (auto& local : perThread_) {
    rays.insert(rays.end(), local.begin(), local.end());
    local.clear();
    local.shrink_to_fit();
  }
  std::sort(rays.begin(), rays.end(), [](const RecordedRay& a, const RecordedRay& b) {
    if (a.y != b.y) {
      return a.y < b.y;
    }
    if (a.x != b.x) {
      return a.x < b.x;
    }
    return a.order < b.order;
  });
  return rays;
}

}  // namespace framebench
