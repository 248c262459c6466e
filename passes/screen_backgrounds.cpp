/*
 * Records the two animated backgrounds as separate command lists, A before B, through one shared
 * helper. Each list joins the frame's lists as soon as it is opened, so call order is submission
 * order.
 */
#include "passes/screen_backgrounds.h"

namespace passes {
namespace {

// Root parameter of b0, the show time, in both background programs.
constexpr std::uint32_t timeParameter = 0;

void drawBackground(const ScreenFrame& frame, gpu::ScreenPass& pass,
                    const gpu::RenderTexture& target, gpu::ConstantBuffer& timeBuffer) {
  softgpu::CommandList& list = gpu::openOnTarget(frame.gpu, pass, target);
  frame.frameLists.push_back(&list);
  gpu::clearTarget(pass, target);
  // Both backgrounds write the same frame.showTime through the shared timeBuffer, so they show the
  // same moment.
  gpu::setFloat(timeBuffer, list, frame.showTime, timeParameter);
  gpu::drawMesh(frame.screenQuad, list);
  gpu::endPass(pass);
}

}  // namespace

void drawScreenBackgrounds(const ScreenFrame& frame, ScreenPasses& passes,
                           EffectTargets effectTargets, gpu::ConstantBuffer& timeBuffer) {
  drawBackground(frame, passes.backgroundPassA, effectTargets[0], timeBuffer);
  drawBackground(frame, passes.backgroundPassB, effectTargets[1], timeBuffer);
}

}  // namespace passes
