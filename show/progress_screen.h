#pragma once
// The loading screen: the loading-bar pass drawn on the back buffer, submitted, waited for
// and presented after each step of the loading sequence.

#include <vector>

#include "core/types.h"
#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"

namespace show {

// The frame's command lists in recording order, submitted whole.
using FrameLists = std::vector<softgpu::CommandList*>;

// Clears the back buffer in the progress screen and in the sprite pass.
inline constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};

struct ProgressScreen {
  FrameLists* frameLists = nullptr;
  gpu::ScreenPass* pass = nullptr;
  const core::Float4* clearColour = nullptr;
  const gpu::GpuBuffer* quad = nullptr;
  gpu::ConstantBuffer* timeBuffer = nullptr;
};

// Compiles the loading-bar program into the pass and sets its viewport (depth 0 to 0) and
// scissor over the render size. Throws gpu::ShaderCompileError when it does not compile.
void buildProgressPass(const gpu::GpuContext& gpu, gpu::ScreenPass& progressPass);

// Draws, submits and presents one frame of the loading bar at the given fraction, and returns
// after the GPU has finished it and 16 ms more have passed.
void showProgress(gpu::GpuContext& gpu, ProgressScreen& screen, float fraction);

}  // namespace show
