/*
 * Builds the GPU context, targets and buffers before each test and releases them after it. A frame
 * has a fixed order: frameAt resets the allocator and hands out frameLists, the steps record, and
 * submitFrame runs the lists. Its wait lets a test read finished texels and lets the next frameAt
 * reset the allocator.
 */
#include "passes_fixture.h"

#include <string>

#include "gpu/screen_quad.h"

namespace passes_test {

void PassesFixture::SetUp() {
  surface = std::make_shared<softgpu::MemorySurface>();
  ASSERT_EQ(gpu::initGpuContext(gpu, surface), softgpu::S_OK);
  for (std::size_t i = 0; i < effectTargets.size(); ++i) {
    gpu::createRenderTexture(gpu, effectTargets[i], "effectTargets[" + std::to_string(i) + "]");
  }
  gpu::createConstantBuffer(gpu, timeBuffer);
  for (gpu::ConstantBuffer& buffer : spriteOffsetBuffers) {
    gpu::createConstantBuffer(gpu, buffer);
  }
  ASSERT_TRUE(gpu::uploadScreenQuad(gpu, screenQuad));
  passes::buildScreenPasses(gpu, passes);
}

void PassesFixture::TearDown() {
  gpu::shutdownGpu(gpu);
  passes::destroyScreenPasses(passes);
  for (gpu::ConstantBuffer& buffer : spriteOffsetBuffers) {
    gpu::destroyConstantBuffer(buffer);
  }
  gpu::destroyConstantBuffer(timeBuffer);
}

passes::ScreenFrame PassesFixture::frameAt(float showTime) {
  gpu::resetFrameAllocator(gpu);
  return {gpu, frameLists, screenQuad, showTime};
}

void PassesFixture::submitFrame() {
  gpu::executeCommandLists(gpu, frameLists);
  // The wait comes before the list is emptied and before any later reset of the allocator.
  gpu::waitForGpu(gpu);
  frameLists.clear();
}

const softgpu::Resource& PassesFixture::backBuffer() const {
  return *gpu.backBuffers[gpu.frameIndex];
}

}  // namespace passes_test
