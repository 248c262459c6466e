#pragma once
// Records every ray a dispatch traces, from all of its threads, and hands them back grouped
// by pixel, each pixel's rays in the order its programs traced them.

#include <tbb/enumerable_thread_specific.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "softgpu/raytracing/ray_observer.h"

namespace framebench {

struct RecordedRay {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t nesting = 0;
  softgpu::RayDesc ray;
  bool hit = false;
  std::uint32_t instanceIndex = 0;
  std::uint32_t primitiveIndex = 0;
  float hitT = 0.0f;
  bool hitOnly = false;     // an occlusion query: whether it hit is all the dispatch found
  std::uint64_t order = 0;  // when it was reported, across all threads
};

class RayRecorder final : public softgpu::RayObserver {
 public:
  void observe(const softgpu::ObservedRay& ray) override;

  // The rays recorded so far, pixel after pixel in row order, and empties the recorder.
  std::vector<RecordedRay> takeRays();

 private:
  std::atomic<std::uint64_t> nextOrder_{0};
  tbb::enumerable_thread_specific<std::vector<RecordedRay>> perThread_;
};

}  // namespace framebench
