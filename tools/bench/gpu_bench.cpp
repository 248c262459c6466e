// The raster pipeline on both cores: one 800 x 600 full-screen pass of the loading-bar
// program, alone and with the back-buffer clear of a progress frame. And a presented
// 800 x 600 picture stretched over a 1920 x 1080 and a 3840 x 2160 window (presentation on
// a window with 32-bit pixels), in two passes on both cores and pixel by pixel.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"
#include "gpu/screen_quad.h"
#include "show/progress_screen.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/presentation/window_stretch.h"

namespace {

// Holds what a loading-bar frame needs across iterations, so set-up stays outside the timed loops.
// The context is initialized first because the later steps all take it.
struct LoadingBarScene {
  LoadingBarScene() {
    gpu::initGpuContext(context, std::make_shared<softgpu::MemorySurface>());
    show::buildProgressPass(context, pass);
    gpu::createConstantBuffer(context, timeBuffer);
    gpu::uploadScreenQuad(context, quad);
  }

  // Records, submits and waits for one frame. The wait puts the drawing inside the measured
  // iteration and means the next call resets the frame allocator after the earlier frame has
  // finished.
  void run(bool clear) {
    gpu::resetFrameAllocator(context);
    softgpu::CommandList& list = gpu::openOnBackBuffer(context, pass);
    // The clear has to come before the draw, or it would wipe out the bar.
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
// Wall time sets the iteration count here, since the calling thread's CPU time would leave out
// work done on other threads.
BENCHMARK(BM_LoadingBarFullScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressFrameWithClear(benchmark::State& state) {
  LoadingBarScene scene;
  for (auto _ : state) {
    scene.run(true);
  }
}
BENCHMARK(BM_ProgressFrameWithClear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StretchToWindow(benchmark::State& state) {
  softgpu::Image8 image{800, 600, std::vector<std::uint8_t>(800 * 600 * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    // Keeps bits 24 to 31 of the product, which gives neighbouring bytes unlike values instead of
    // a flat picture: i = 1 gives 158 and i = 2 gives 60.
    image.rgba[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  }
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::uint32_t> pixels(std::size_t{width} * height);
  // The window refers to the storage of pixels, which must therefore outlive it and not be
  // resized. A row is width x 4 bytes, 7680 for a width of 1920.
  const softgpu::WindowPixels window{pixels.data(), width, height, std::size_t{width} * 4, {}};
  const bool reference = state.range(2) != 0;
  for (auto _ : state) {
    if (reference) {
      softgpu::stretchBilinearReference(image, window);
    } else {
      softgpu::stretchBilinear(image, window);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(reference ? "pixel by pixel" : "two passes, both cores");
}
// The third argument picks the form, nonzero being pixel by pixel; that form is measured at the
// smaller size alone. CPU time is taken for the whole process, so the work of both cores shows
// beside the wall time.
BENCHMARK(BM_StretchToWindow)
    ->ArgNames({"width", "height", "reference"})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
