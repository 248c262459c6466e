// The screen passes of a frame, each 800 x 600, at the show times 10, 30, 50, 70 and 95 s:
// the line grid, the circles, the texts and box, the sprite, the composite, and all of them
// as a frame records them. Each runs in the per-pixel reference form of the programs and in
// their row form, on 1 and on 2 threads, so the gain of each is visible:
//   ScreenPass/<pass>/t:<s>/<reference|rows>/threads:<n>
// CPU time is the whole process's (every TBB worker counted); Time is wall time.
// Select with --benchmark_filter, e.g. 'ScreenPass/.*/rows/'.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <array>
#include <memory>
#include <string>

#include "content/mesh_builders.h"
#include "gpu/screen_quad.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "show/screen_content.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu/presentation/surface.h"

namespace {

constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};
constexpr float showTimes[] = {10.0f, 30.0f, 50.0f, 70.0f, 95.0f};
constexpr std::uint32_t timeParameter = 0;

// The show's screen passes, targets, constant buffers and screen content, built once.
struct ScreenScene {
  ScreenScene() {
    gpu::initGpuContext(gpu, std::make_shared<softgpu::MemorySurface>());
    for (std::size_t i = 0; i < content.effectTargets.size(); ++i) {
      gpu::createRenderTexture(gpu, content.effectTargets[i],
                               "effectTargets[" + std::to_string(i) + "]");
    }
    content.cornellBoxMesh = content::makeCornellBoxMesh(gpu);
    content.meshList = content::buildMeshList(gpu);
    passes::buildScreenPasses(gpu, content.passes);
    for (gpu::ConstantBuffer& buffer : content.glyphBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
    for (gpu::ConstantBuffer& buffer : content.spriteOffsetBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
    gpu::createConstantBuffer(gpu, timeBuffer);
    gpu::uploadScreenQuad(gpu, screenQuad);
  }

  ~ScreenScene() {
    gpu::shutdownGpu(gpu);
    gpu::destroyConstantBuffer(timeBuffer);
    show::destroyShowContent(content);
  }

  static ScreenScene& instance() {
    static ScreenScene scene;
    return scene;
  }

  passes::ScreenFrame frame(float t) {
    gpu::resetFrameAllocator(gpu);
    return {gpu, frameLists, screenQuad, t};
  }

  void background(const passes::ScreenFrame& f, gpu::ScreenPass& pass,
                  const gpu::RenderTexture& target) {
    softgpu::CommandList& list = gpu::openOnTarget(gpu, pass, target);
    frameLists.push_back(&list);
    gpu::clearTarget(pass, target);
    gpu::setFloat(timeBuffer, list, f.showTime, timeParameter);
    gpu::drawMesh(screenQuad, list);
    gpu::endPass(pass);
  }
  void lineGrid(const passes::ScreenFrame& f) {
    background(f, content.passes.backgroundPassA, content.effectTargets[0]);
  }
  void circles(const passes::ScreenFrame& f) {
    background(f, content.passes.backgroundPassB, content.effectTargets[1]);
  }
  void textsAndBox(const passes::ScreenFrame& f) {
    show::drawScreenContent(f, content, f.showTime - 0.016f);
  }
  void sprite(const passes::ScreenFrame& f) {
    passes::drawSprite(f, content.passes, content.effectTargets, content.spriteOffsetBuffers,
                       clearColour);
  }
  // The line grid stands in for the ray-traced colour: the cost does not depend on it.
  void composite(const passes::ScreenFrame& f) {
    passes::drawComposite(f, content.passes, timeBuffer, content.effectTargets[0]);
  }
  void wholeFrame(const passes::ScreenFrame& f) {
    passes::drawScreenBackgrounds(f, content.passes, content.effectTargets, timeBuffer);
    textsAndBox(f);
    sprite(f);
    composite(f);
  }

  void submit() {
    gpu::executeCommandLists(gpu, frameLists);
    gpu::waitForGpu(gpu);
    frameLists.clear();
  }

  gpu::GpuContext gpu;
  show::ShowContent content;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

using PassStep = void (ScreenScene::*)(const passes::ScreenFrame&);

struct PassEntry {
  const char* name;
  PassStep step;
};

constexpr PassEntry passEntries[] = {
    {"LineGrid", &ScreenScene::lineGrid},       {"Circles", &ScreenScene::circles},
    {"TextsAndBox", &ScreenScene::textsAndBox}, {"Sprite", &ScreenScene::sprite},
    {"Composite", &ScreenScene::composite},     {"AllScreenPasses", &ScreenScene::wholeFrame},
};

void runPass(benchmark::State& state, PassStep step, float t, softgpu::PixelProgramForm form,
             int threads) {
  const tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(threads));
  ScreenScene& scene = ScreenScene::instance();
  softgpu::setPixelProgramForm(form);
  // The texts draw over the backgrounds of their frame, as in the show.
  scene.wholeFrame(scene.frame(t));
  scene.submit();
  for (auto _ : state) {
    (scene.*step)(scene.frame(t));
    scene.submit();
  }
  softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
}

const bool registered = [] {
  for (const PassEntry& pass : passEntries) {
    for (const float t : showTimes) {
      for (const bool rows : {false, true}) {
        for (const int threads : {1, 2}) {
          const std::string name =
              std::string("ScreenPass/") + pass.name + "/t:" + std::to_string(static_cast<int>(t)) +
              (rows ? "/rows" : "/reference") + "/threads:" + std::to_string(threads);
          const auto form = rows ? softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE
                                 : softgpu::PixelProgramForm::PER_PIXEL;
          benchmark::RegisterBenchmark(name.c_str(), runPass, pass.step, t, form, threads)
              ->Unit(benchmark::kMillisecond)
              ->MeasureProcessCPUTime()
              ->UseRealTime();
        }
      }
    }
  }
  return true;
}();

}  // namespace
