#include "show/loading_sequence.h"

#include "gpu/screen_quad.h"
#include "platform/clock.h"

namespace show {

ProgressScreen prepareProgressScreen(const gpu::GpuContext& gpu, gpu::ScreenPass& progressPass,
                                     gpu::ConstantBuffer& timeBuffer, gpu::GpuBuffer& screenQuad,
                                     FrameLists& frameLists) {
  gpu::createConstantBuffer(gpu, timeBuffer);
  gpu::uploadScreenQuad(gpu, screenQuad);
  frameLists.clear();
  return {&frameLists, &progressPass, &clearColour, &screenQuad, &timeBuffer};
}

void runLoadingSequence(gpu::GpuContext& gpu, ProgressScreen& screen, ShowClock& clock) {
  showProgress(gpu, screen, 0.0f);
  // The offscreen targets join here.
  showProgress(gpu, screen, 0.1f);
  // The Cornell box and the mesh list join here.
  showProgress(gpu, screen, 0.2f);
  startShowClock(clock);
  // The model texture joins here.
  showProgress(gpu, screen, 0.7f);
  // The ray-tracing outputs, acceleration structures and pipeline join here.
  gpu::resetFrameAllocator(gpu);
  gpu::presentFrame(gpu);
  showProgress(gpu, screen, 0.9f);
  // The screen passes join here.
  showProgress(gpu, screen, 1.0f);
  // The constant buffers of the frame join here.
  platform::sleepMilliseconds(loadingPauseMilliseconds);
  showProgress(gpu, screen, 1.0f);
}

}  // namespace show
