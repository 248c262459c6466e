#include "passes/composite_step.h"

namespace passes {
namespace {

// Root parameters of the composite program: b0 the show time, then the table of t0.
constexpr std::uint32_t timeParameter = 0;
constexpr std::uint32_t imageParameter = 1;

}  // namespace

void drawComposite(const ScreenFrame& frame, ScreenPasses& passes, gpu::ConstantBuffer& timeBuffer,
                   const gpu::RenderTexture& colourCopy) {
  gpu::ScreenPass& pass = passes.compositePass;
  softgpu::CommandList& list = gpu::openOnBackBuffer(frame.gpu, pass);
  frame.frameLists.push_back(&list);
  gpu::setFloat(timeBuffer, list, frame.showTime, timeParameter);
  gpu::bindTexture(colourCopy, list, imageParameter);
  gpu::drawMesh(frame.screenQuad, list);
  gpu::endPass(pass);
}

}  // namespace passes
