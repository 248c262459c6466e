#pragma once
// The sprite step of a frame: the back buffer is cleared and the sprite drawn on it, moved
// in a circle by the show time. The composite covers it later in the same frame.

#include <span>

#include "core/types.h"
#include "gpu/constant_buffer.h"
#include "passes/screen_frame.h"
#include "passes/screen_passes.h"

namespace passes {

// Clears the back buffer to clearColour (and its depth to 1.0), offsets the sprite by
// (sin t, cos t) through the two offset buffers and draws it. Effect target 0 is bound and
// then replaced by effect target 1, which is the picture the sprite shows.
void drawSprite(const ScreenFrame& frame, ScreenPasses& passes, EffectTargets effectTargets,
                std::span<gpu::ConstantBuffer, 2> spriteOffsetBuffers,
                const core::Float4& clearColour);

}  // namespace passes
