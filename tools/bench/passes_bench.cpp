// The screen steps of a frame on both cores, each an 800 x 600 full-screen pass: the two
// backgrounds together, the sprite, the composite, and all of them as a frame records them.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "gpu/screen_quad.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "softgpu/surface.h"

namespace {

constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};
// Late enough that the grid has risen and the band of bars and every ring are drawn.
constexpr float showTime = 20.0f;

struct ScreenStepsScene {
  ScreenStepsScene() {
    gpu::initGpuContext(gpu, std::make_shared<softgpu::MemorySurface>());
    for (std::size_t i = 0; i < effectTargets.size(); ++i) {
      gpu::createRenderTexture(gpu, effectTargets[i], "effectTargets[" + std::to_string(i) + "]");
    }
    gpu::createRenderTexture(gpu, colourCopy, "outputCopies[0]");
    gpu::createConstantBuffer(gpu, timeBuffer);
    for (gpu::ConstantBuffer& buffer : spriteOffsetBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
    gpu::uploadScreenQuad(gpu, screenQuad);
    passes::buildScreenPasses(gpu, passes);
  }
  ~ScreenStepsScene() { gpu::shutdownGpu(gpu); }

  passes::ScreenFrame frame() {
    gpu::resetFrameAllocator(gpu);
    return {gpu, frameLists, screenQuad, showTime};
  }
  void backgrounds(const passes::ScreenFrame& f) {
    passes::drawScreenBackgrounds(f, passes, effectTargets, timeBuffer);
  }
  void sprite(const passes::ScreenFrame& f) {
    passes::drawSprite(f, passes, effectTargets, spriteOffsetBuffers, clearColour);
  }
  void composite(const passes::ScreenFrame& f) {
    passes::drawComposite(f, passes, timeBuffer, colourCopy);
  }
  void submit() {
    gpu::executeCommandLists(gpu, frameLists);
    gpu::waitForGpu(gpu);
    frameLists.clear();
  }

  gpu::GpuContext gpu;
  passes::ScreenPasses passes;
  std::array<gpu::RenderTexture, 3> effectTargets;
  gpu::RenderTexture colourCopy;
  gpu::ConstantBuffer timeBuffer;
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

void BM_ScreenBackgrounds(benchmark::State& state) {
  ScreenStepsScene scene;
  for (auto _ : state) {
    scene.backgrounds(scene.frame());
    scene.submit();
  }
}
BENCHMARK(BM_ScreenBackgrounds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpriteStep(benchmark::State& state) {
  ScreenStepsScene scene;
  for (auto _ : state) {
    scene.sprite(scene.frame());
    scene.submit();
  }
}
BENCHMARK(BM_SpriteStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositeStep(benchmark::State& state) {
  ScreenStepsScene scene;
  for (auto _ : state) {
    scene.composite(scene.frame());
    scene.submit();
  }
}
BENCHMARK(BM_CompositeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenStepsOfAFrame(benchmark::State& state) {
  ScreenStepsScene scene;
  for (auto _ : state) {
    const passes::ScreenFrame f = scene.frame();
    scene.backgrounds(f);
    scene.sprite(f);
    scene.composite(f);
    scene.submit();
  }
}
BENCHMARK(BM_ScreenStepsOfAFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
