#pragma once
// What every screen step of a frame records with.

#include <span>
#include <vector>

#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/texture.h"

namespace passes {

// The frame's command lists in recording order, submitted whole at the end of the frame.
using FrameLists = std::vector<softgpu::CommandList*>;

// The three offscreen pictures the room's screens show: 0 line grid and titles, 1 circles
// and welcome banner, 2 box and greeting banner.
using EffectTargets = std::span<const gpu::RenderTexture, 3>;

struct ScreenFrame {
  const gpu::GpuContext& gpu;
  FrameLists& frameLists;            // each step appends its pass's list when it opens it
  const gpu::GpuBuffer& screenQuad;  // the six-vertex full-screen quad
  float showTime;                    // seconds, after the frame's clock advance
};

}  // namespace passes
