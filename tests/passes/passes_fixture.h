#pragma once
// The show's screen passes on a GpuContext presenting into memory, with the objects the
// frame steps need: three effect targets, the time buffer, the screen quad, the two sprite
// offset buffers and the frame's list of command lists.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/texture.h"
#include "passes/screen_frame.h"
#include "passes/screen_passes.h"
#include "softgpu/presentation/surface.h"

namespace passes_test {

class PassesFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the steps of one frame at show time t record with.
  passes::ScreenFrame frameAt(float showTime);
  // Submits the recorded lists, waits for the GPU and empties the list.
  void submitFrame();
  // The current back buffer, before it is presented.
  const softgpu::Resource& backBuffer() const;

  std::shared_ptr<softgpu::MemorySurface> surface;
  gpu::GpuContext gpu;
  passes::ScreenPasses passes;
  std::array<gpu::RenderTexture, 3> effectTargets;
  gpu::ConstantBuffer timeBuffer;
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

}  // namespace passes_test
