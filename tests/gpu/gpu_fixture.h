#pragma once
// A GpuContext presenting into memory, with validation reports failing the test.

#include <gtest/gtest.h>

#include <memory>

#include "gpu/gpu_context.h"
#include "softgpu/presentation/surface.h"

namespace gpu_test {

class GpuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = std::make_shared<softgpu::MemorySurface>();
    ASSERT_EQ(gpu::initGpuContext(gpu, surface), softgpu::S_OK);
  }
  void TearDown() override { gpu::shutdownGpu(gpu); }

  std::shared_ptr<softgpu::MemorySurface> surface;
  gpu::GpuContext gpu;
};

}  // namespace gpu_test
