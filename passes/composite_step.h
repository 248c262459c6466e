#pragma once
// The last step of a drawn frame: the ray-traced colour, faded by the show time, written
// over the whole back buffer. Nothing drawn there earlier in the frame stays visible.

#include "gpu/constant_buffer.h"
#include "gpu/texture.h"
#include "passes/screen_frame.h"
#include "passes/screen_passes.h"

namespace passes {

// Draws colourCopy (outputCopies[0]) upright onto the back buffer: black until 4 s, fading
// in until 8 s, fading out from 101.5 s to black at 102.5 s. The back buffer is not cleared.
void drawComposite(const ScreenFrame& frame, ScreenPasses& passes, gpu::ConstantBuffer& timeBuffer,
                   const gpu::RenderTexture& colourCopy);

}  // namespace passes
