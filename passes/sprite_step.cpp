#include "passes/sprite_step.h"

#include <cmath>

namespace passes {
namespace {

// Root parameters of the sprite program: b0, b1, then the table of t0.
constexpr std::uint32_t offsetXParameter = 0;
constexpr std::uint32_t offsetYParameter = 1;
constexpr std::uint32_t textureParameter = 2;

}  // namespace

void drawSprite(const ScreenFrame& frame, ScreenPasses& passes, EffectTargets effectTargets,
                std::span<gpu::ConstantBuffer, 2> spriteOffsetBuffers,
                const core::Float4& clearColour) {
  gpu::ScreenPass& pass = passes.spritePass;
  softgpu::CommandList& list = gpu::openOnBackBuffer(frame.gpu, pass);
  frame.frameLists.push_back(&list);
  gpu::clearBackBuffer(frame.gpu, pass, clearColour);
  gpu::setFloat(spriteOffsetBuffers[0], list, std::sin(frame.showTime), offsetXParameter);
  gpu::setFloat(spriteOffsetBuffers[1], list, std::cos(frame.showTime), offsetYParameter);
  // One heap per texture: the second binding replaces the first, so the pass reads the
  // circles picture alone (the frame runs it beside the other pictures' lists).
  gpu::bindTexture(effectTargets[0], list, textureParameter);
  gpu::bindTexture(effectTargets[1], list, textureParameter);
  gpu::drawMesh(frame.screenQuad, list);
  gpu::endPass(pass);
}

}  // namespace passes
