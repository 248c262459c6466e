/*
 * Builds the loading bar's pass and draws single frames with it. Each showProgress() call records
 * one list, runs it, waits for the GPU, presents and sleeps, so the caller is held until the frame
 * is done.
 */
#include "show/progress_screen.h"

#include "gpu/pipeline_settings.h"
#include "platform/clock.h"
#include "shaders/programs.h"

namespace show {
namespace {

constexpr int progressSleepMilliseconds = 16;
constexpr std::uint32_t timeParameter = 0;

}  // namespace

void buildProgressPass(const gpu::GpuContext& gpu, gpu::ScreenPass& progressPass) {
  const shaders::ShaderSource& source = shaders::loadingBarShader();
  progressPass.name = "progressPass";
  gpu::compileShader(gpu, progressPass, gpu::ShaderKind::VERTEX, source.text, "VSMain");
  gpu::compileShader(gpu, progressPass, gpu::ShaderKind::PIXEL, source.text, "PSMain");
  gpu::buildPipeline(gpu, progressPass, gpu::screenLayout, gpu::defaultBlendDesc(),
                     gpu::defaultRasterizerDesc());
  gpu::setFullViewport(gpu, progressPass, 0.0f, 0.0f);
}

void showProgress(gpu::GpuContext& gpu, ProgressScreen& screen, float fraction) {
  gpu::resetFrameAllocator(gpu);
  softgpu::CommandList& list = gpu::openOnBackBuffer(gpu, *screen.pass);
  screen.frameLists->push_back(&list);
  gpu::clearBackBuffer(gpu, *screen.pass, *screen.clearColour);
  // The bar's fraction travels in the time buffer, as the value at parameter 0.
  gpu::setFloat(*screen.timeBuffer, list, fraction, timeParameter);
  gpu::drawMesh(*screen.quad, list);
  gpu::endPass(*screen.pass);

  gpu::executeCommandLists(gpu, *screen.frameLists);
  gpu::waitForGpu(gpu);
  gpu::presentFrame(gpu);
  platform::sleepMilliseconds(progressSleepMilliseconds);
  // Leaves the shared lists empty; otherwise the next call would add its list to this one and
  // execute both.
  screen.frameLists->clear();
}

}  // namespace show
