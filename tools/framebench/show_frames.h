#pragma once
// The show loaded off screen, rendering chosen show times with its own frame code, and
// measured with the show's frame meter: each stage's CPU and wall time, the pauses apart.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "show/show_clock.h"
#include "show/show_state.h"
#include "softgpu/presentation/surface.h"
#include "tools/framebench/frame_measurement.h"
#include "tools/framebench/ray_recorder.h"

namespace framebench {

class ShowFrames {
 public:
  ShowFrames();  // loads the show as the show does, on an off-screen surface

  // Renders the frame that ends at showTime. Times must not go backwards: the camera route
  // only moves on.
  FrameMeasurement renderMeasured(float showTime);
  // The CPU time the ray dispatch of the last measured frame spent inside Embree.
  double lastEmbreeCpuSeconds() const { return lastEmbreeCpuSeconds_; }
  // Renders the frame with every traced ray recorded; they come back grouped by pixel.
  std::vector<RecordedRay> renderRecordingRays(float showTime);

  // The frame's scene as last rendered, alive until the next frame.
  const show::ShowState& state() const { return state_; }

 private:
  bool renderFrame(float showTime);
  void prepareFrame(float showTime);

  std::shared_ptr<softgpu::MemorySurface> surface_ = std::make_shared<softgpu::MemorySurface>();
  show::ShowState state_;
  show::ShowClock clock_;
  float previousTime_ = 0.0f;
  std::atomic<std::uint64_t> embreeCpuNanoseconds_{0};
  double lastEmbreeCpuSeconds_ = 0.0;
};

}  // namespace framebench
