#include "passes/screen_passes.h"

#include <string>

#include "gpu/pipeline_settings.h"
#include "shaders/programs.h"

namespace passes {
namespace {

// Full-screen passes write depth 0 everywhere, which always passes LESS_EQUAL; the coloured
// meshes use the whole depth range.
constexpr float fullScreenMaxDepth = 0.0f;
constexpr float meshMaxDepth = 1.0f;

// Compiles VSMain and PSMain of the text, builds the pipeline with the fixed settings and
// sets the viewport (depth 0 to maxDepth) and scissor over the render size.
void buildScreenPass(const gpu::GpuContext& gpu, gpu::ScreenPass& pass, std::string name,
                     const shaders::ShaderSource& source,
                     std::span<const softgpu::InputElementDesc> layout, float maxDepth) {
  pass.name = std::move(name);
  // The embedded texts are string literals: the compiler is given the terminating zero too.
  const std::string_view text(source.text.data(), source.text.size() + 1);
  gpu::compileShader(gpu, pass, gpu::ShaderKind::VERTEX, text, "VSMain");
  gpu::compileShader(gpu, pass, gpu::ShaderKind::PIXEL, text, "PSMain");
  gpu::buildPipeline(gpu, pass, layout, gpu::defaultBlendDesc(), gpu::defaultRasterizerDesc());
  gpu::setFullViewport(gpu, pass, 0.0f, maxDepth);
}

void buildMeshPass(const gpu::GpuContext& gpu, gpu::ScreenPass& pass, std::string name) {
  buildScreenPass(gpu, pass, std::move(name), shaders::coloredMeshShader(), gpu::meshLayout,
                  meshMaxDepth);
}

void buildFullScreenPass(const gpu::GpuContext& gpu, gpu::ScreenPass& pass, std::string name,
                         const shaders::ShaderSource& source) {
  buildScreenPass(gpu, pass, std::move(name), source, gpu::screenLayout, fullScreenMaxDepth);
}

}  // namespace

void buildScreenPasses(const gpu::GpuContext& gpu, ScreenPasses& passes) {
  buildMeshPass(gpu, passes.boxPass, "boxPass");
  buildFullScreenPass(gpu, passes.spritePass, "spritePass", shaders::spriteShader());
  buildFullScreenPass(gpu, passes.backgroundPassA, "backgroundPassA", shaders::lineGridShader());
  buildMeshPass(gpu, passes.textPassA, "textPassA");
  buildFullScreenPass(gpu, passes.backgroundPassB, "backgroundPassB", shaders::circlesShader());
  buildMeshPass(gpu, passes.textPassB, "textPassB");
  buildFullScreenPass(gpu, passes.compositePass, "compositePass", shaders::compositeShader());
  for (std::size_t i = 0; i < passes.denoisePasses.size(); ++i) {
    buildFullScreenPass(gpu, passes.denoisePasses[i], "denoisePasses[" + std::to_string(i) + "]",
                        shaders::atrousFilterShader());
  }
}

void destroyScreenPasses(ScreenPasses& passes) {
  for (auto pass = passes.denoisePasses.rbegin(); pass != passes.denoisePasses.rend(); ++pass) {
    *pass = {};
  }
  passes.compositePass = {};
  passes.textPassA = {};
  passes.textPassB = {};
  passes.backgroundPassA = {};
  passes.backgroundPassB = {};
  passes.boxPass = {};
  passes.spritePass = {};
}

}  // namespace passes
