#include "tools/framebench/show_frames.h"

#include <algorithm>

#include "show/frame.h"
#include "show/loading_sequence.h"

namespace framebench {
namespace {

constexpr float frameBefore = 1.0f / 60.0f;

}  // namespace

ShowFrames::ShowFrames() {
  gpu::initGpuContext(state_.gpu, surface_);
  show::buildProgressPass(state_.gpu, state_.progressPass);
  show::loadShowState(state_, clock_);
  state_.gpu.device->setSettings({.embreeCpuNanoseconds = &embreeCpuNanoseconds_});
}

// As the capture tool does: the frame before sets the camera key and the time the camera
// reads; the route moves on by at most one key per frame, so it first catches up.
void ShowFrames::prepareFrame(float showTime) {
  previousTime_ = std::max(0.0f, showTime - frameBefore);
  for (std::size_t key = 0; key < state_.camera.keys.size(); ++key) {
    show::evaluateCamera(state_.camera, previousTime_);
  }
  state_.frameLists.clear();
  gpu::resetFrameAllocator(state_.gpu);
}

bool ShowFrames::renderFrame(float showTime) {
  prepareFrame(showTime);
  const bool drawn = show::recordFrame(state_, previousTime_, showTime);
  show::finishFrame(state_, drawn);
  return drawn;
}

FrameMeasurement ShowFrames::renderMeasured(float showTime) {
  prepareFrame(showTime);
  const std::uint64_t embreeBefore = embreeCpuNanoseconds_.load();
  show::FrameMeter meter;
  meter.start();
  const bool drawn = show::recordFrame(state_, previousTime_, showTime);
  meter.recorded(drawn);
  show::finishFrame(state_, drawn);
  lastEmbreeCpuSeconds_ = static_cast<double>(embreeCpuNanoseconds_.load() - embreeBefore) * 1e-9;
  return meter.finish();
}

std::vector<RecordedRay> ShowFrames::renderRecordingRays(float showTime) {
  RayRecorder recorder;
  {
    softgpu::DeviceSettings settings = state_.gpu.device->settings();
    settings.rayObserver = &recorder;
    const softgpu::ScopedDeviceSettings observing(*state_.gpu.device, settings);
    renderFrame(showTime);
  }
  return recorder.takeRays();
}

}  // namespace framebench
