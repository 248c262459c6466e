#pragma once
// The twelve screen passes of the show, built at start-up after the content: three coloured-
// mesh passes for the box and the texts, the sprite, the two backgrounds, the composite and
// five passes of the a-trous filter that no frame draws.

#include <array>

#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"

namespace passes {

inline constexpr std::size_t denoisePassCount = 5;

struct ScreenPasses {
  gpu::ScreenPass boxPass;          // coloured mesh on effect target 2
  gpu::ScreenPass spritePass;       // sprite on the back buffer
  gpu::ScreenPass backgroundPassA;  // line grid on effect target 0
  gpu::ScreenPass textPassA;        // coloured mesh on effect target 0
  gpu::ScreenPass backgroundPassB;  // circles on effect target 1
  gpu::ScreenPass textPassB;        // coloured mesh on effect target 1
  gpu::ScreenPass compositePass;    // ray-traced colour on the back buffer
  std::array<gpu::ScreenPass, denoisePassCount> denoisePasses;
};

// Compiles and builds every pass in the order of the record (the order the show creates them
// in). Throws gpu::ShaderCompileError naming the pass when a program does not compile.
void buildScreenPasses(const gpu::GpuContext& gpu, ScreenPasses& passes);

// Releases the passes as the show shuts down: the filter passes, the composite, the text
// passes, the backgrounds, then the box and the sprite.
void destroyScreenPasses(ScreenPasses& passes);

}  // namespace passes
