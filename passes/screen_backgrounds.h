#pragma once
// The first screen step of a frame: the animated backgrounds of effect targets 0 and 1.

#include "gpu/constant_buffer.h"
#include "passes/screen_frame.h"
#include "passes/screen_passes.h"

namespace passes {

// Background pass A (line grid) on effect target 0, then pass B (circles) on effect target 1:
// each opens on its target, clears it, takes the show time through timeBuffer and covers
// the whole target. Effect target 2 is left to the box pass.
void drawScreenBackgrounds(const ScreenFrame& frame, ScreenPasses& passes,
                           EffectTargets effectTargets, gpu::ConstantBuffer& timeBuffer);

}  // namespace passes
