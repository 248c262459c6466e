#pragma once
// The denoised picture: five passes of the edge-avoiding a-trous filter over the ray-traced
// colour, taps 1, 2, 4, 8 and 16 texels apart, each weighing its taps by how close their
// colour, normal and world position are to the centre's. The noise of the shaded surfaces
// goes; the edges of objects and of the screens' pictures stay.

#include <array>
#include <memory>
#include <span>

#include "gpu/gpu_context.h"
#include "gpu/texture.h"
#include "passes/screen_frame.h"
#include "passes/screen_passes.h"
#include "shaders/screen_constants.h"

namespace passes {

// The filter's weights for pass `pass` (0 to 4) at the render size. The colour weight
// tightens pass by pass, so the wide late passes blend only what the early ones already
// made alike.
shaders::FilterConstants filterConstants(core::RenderSize size, int pass);

// What the five passes draw into and read: two targets the passes write in turn, a
// shader-visible heap per colour source (the colour copy and the two targets), each holding
// that colour beside the normal and world-position copies, and the passes' constants.
struct DenoiseTargets {
  std::array<gpu::RenderTexture, 2> images;
  std::array<std::shared_ptr<softgpu::DescriptorHeap>, 3> sourceHeaps;
  std::shared_ptr<softgpu::Resource> constants;  // one 256-byte block per pass
};

// `outputCopies` are the frame's copies of the ray-traced colour, normal and world position;
// they must live as long as the targets.
void createDenoiseTargets(const gpu::GpuContext& gpu, DenoiseTargets& targets,
                          std::span<const gpu::RenderTexture, 3> outputCopies);

// Records pass `pass` (0 to 4) as its own command list appended to the frame's lists, and
// returns the target it writes. Pass 0 reads the colour copy, each later pass the target the
// pass before it wrote.
const gpu::RenderTexture& drawDenoisePass(const ScreenFrame& frame, ScreenPasses& passes,
                                          DenoiseTargets& targets, std::size_t pass);

// Records the five passes in turn and returns the target holding the denoised colour.
const gpu::RenderTexture& drawDenoise(const ScreenFrame& frame, ScreenPasses& passes,
                                      DenoiseTargets& targets);

}  // namespace passes
