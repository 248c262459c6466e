// The raster pipeline on both cores: one 800 x 600 full-screen pass of the loading-bar
// program, alone and with the back-buffer clear of a progress frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"
#include "gpu/screen_quad.h"
#include "show/progress_screen.h"
#include "softgpu/surface.h"

namespace {

struct LoadingBarScene {
  LoadingBarScene() {
    gpu::initGpuContext(context, std::make_shared<softgpu::MemorySurface>());
    show::buildProgressPass(context, pass);
    gpu::createConstantBuffer(context, timeBuffer);
    gpu::uploadScreenQuad(context, quad);
  }

  void run(bool clear) {
    gpu::resetFrameAllocator(context);
    softgpu::CommandList& list = gpu::openOnBackBuffer(context, pass);
    if (clear) {
      gpu::clearBackBuffer(context, pass, {0.4f, 0.6f, 0.9f, 0.0f});
    }
    gpu::setFloat(timeBuffer, list, 0.5f, 0);
    gpu::drawMesh(quad, list);
    gpu::endPass(pass);
    softgpu::CommandList* lists[] = {&list};
    gpu::executeCommandLists(context, lists);
    gpu::waitForGpu(context);
  }

  gpu::GpuContext context;
  gpu::ScreenPass pass;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer quad;
};

void BM_LoadingBarFullScreenPass(benchmark::State& state) {
  LoadingBarScene scene;
  for (auto _ : state) {
    scene.run(false);
  }
}
BENCHMARK(BM_LoadingBarFullScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressFrameWithClear(benchmark::State& state) {
  LoadingBarScene scene;
  for (auto _ : state) {
    scene.run(true);
  }
}
BENCHMARK(BM_ProgressFrameWithClear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
