// passes-pictures <directory> [show times...]: draws the screen steps of a frame at each show
// time (20 s when none is given) and writes what they leave as PNG files to look at:
//   effect_target_<k>_<t>.png  the line grid (0), the circles (1) and the cleared box target (2)
//   sprite_<t>.png             the back buffer after the sprite step
//   composite_<t>.png          the back buffer after the composite of a test picture

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/render_size.h"
#include "gpu/screen_quad.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "png_file.h"
#include "softgpu/presentation/surface.h"
#include "texels.h"

namespace {

constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};

struct Scene {
  gpu::GpuContext gpu;
  passes::ScreenPasses passes;
  std::array<gpu::RenderTexture, 3> effectTargets;
  gpu::RenderTexture colourCopy;
  gpu::ConstantBuffer timeBuffer;
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

void createScene(Scene& scene) {
  gpu::initGpuContext(scene.gpu, std::make_shared<softgpu::MemorySurface>());
  for (std::size_t i = 0; i < scene.effectTargets.size(); ++i) {
    gpu::createRenderTexture(scene.gpu, scene.effectTargets[i],
                             "effectTargets[" + std::to_string(i) + "]");
  }
  gpu::createRenderTexture(scene.gpu, scene.colourCopy, "outputCopies[0]");
  gpu::createConstantBuffer(scene.gpu, scene.timeBuffer);
  for (gpu::ConstantBuffer& buffer : scene.spriteOffsetBuffers) {
    gpu::createConstantBuffer(scene.gpu, buffer);
  }
  gpu::uploadScreenQuad(scene.gpu, scene.screenQuad);
  passes::buildScreenPasses(scene.gpu, scene.passes);
  // A stand-in for the ray-traced colour: a gradient with a white bar along the top.
  passes_test::fillTarget(scene.colourCopy, [](int x, int y) {
    const float u = static_cast<float>(x) / core::renderWidth;
    const float v = static_cast<float>(y) / core::renderHeight;
    return y < 40 ? core::Float4{1, 1, 1, 0} : core::Float4{u, 0.5f, 1.0f - v, 0};
  });
}

void submit(Scene& scene) {
  gpu::executeCommandLists(scene.gpu, scene.frameLists);
  gpu::waitForGpu(scene.gpu);
  scene.frameLists.clear();
}

// The effect targets' backgrounds, the box pass's clear, then the sprite.
void drawScreens(Scene& scene, const passes::ScreenFrame& frame) {
  passes::drawScreenBackgrounds(frame, scene.passes, scene.effectTargets, scene.timeBuffer);
  gpu::ScreenPass& box = scene.passes.boxPass;
  scene.frameLists.push_back(&gpu::openOnTarget(scene.gpu, box, scene.effectTargets[2]));
  gpu::clearTarget(box, scene.effectTargets[2]);
  gpu::endPass(box);
  passes::drawSprite(frame, scene.passes, scene.effectTargets, scene.spriteOffsetBuffers,
                     clearColour);
  submit(scene);
}

bool writePictures(Scene& scene, float time, const std::string& directory) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.2f", static_cast<double>(time));
  const std::string suffix = std::string("_") + stamp + ".png";
  gpu::resetFrameAllocator(scene.gpu);
  const passes::ScreenFrame frame{scene.gpu, scene.frameLists, scene.screenQuad, time};
  drawScreens(scene, frame);
  bool written = true;
  for (std::size_t k = 0; k < scene.effectTargets.size(); ++k) {
    written &= passes_test::writePng(*scene.effectTargets[k].color,
                                     directory + "/effect_target_" + std::to_string(k) + suffix);
  }
  const softgpu::Resource& backBuffer = *scene.gpu.backBuffers[scene.gpu.frameIndex];
  written &= passes_test::writePng(backBuffer, directory + "/sprite" + suffix);
  passes::drawComposite(frame, scene.passes, scene.timeBuffer, scene.colourCopy);
  submit(scene);
  written &= passes_test::writePng(backBuffer, directory + "/composite" + suffix);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: passes-pictures <directory> [show times...]\n");
    return 2;
  }
  Scene scene;
  createScene(scene);
  bool written = true;
  if (argc == 2) {
    written = writePictures(scene, 20.0f, argv[1]);
  }
  for (int i = 2; i < argc; ++i) {
    written &= writePictures(scene, std::strtof(argv[i], nullptr), argv[1]);
  }
  gpu::shutdownGpu(scene.gpu);
  if (!written) {
    std::fprintf(stderr, "passes-pictures: cannot write the PNG files to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
