// Copying the ray-traced images into the textures the screen passes sample.

#include <algorithm>

#include "core/math.h"
#include "gpu/texture.h"
#include "raytracing_fixture.h"
#include "softgpu/api/resource.h"

namespace raytracing_test {
namespace {

using CopyOutputTest = RayTracingFixture;

// Traces one quad at z = 5, copies the three outputs within the same frame and then compares each
// image with its copy byte for byte from the CPU.
TEST_F(CopyOutputTest, EachOutputLandsInItsCopyAndBothReturnToTheirRestingStates) {
  TestMesh& quad = addQuad(1.0f, {0.8f, 0.4f, 0.2f, 1.0f});
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 0.0f, 0.5f));
  std::array<gpu::RenderTexture, 3> copies;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    gpu::createRenderTexture(gpu, copies[i], "outputCopies[" + std::to_string(i) + "]");
  }
  ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
  softgpu::CommandList* list = raytracing::beginRayTracingFrame(gpu, pipeline);
  raytracing::buildShaderTables(gpu, pipeline, scene);
  raytracing::recordDispatchRays(gpu, pipeline, outputs, scene);
  // The copies are requested after the dispatch and before the list closes, so they take this
  // frame's traced images; index i pairs output i with copies[i].
  for (std::uint32_t i = 0; i < 3; ++i) {
    raytracing::copyOutput(pipeline, outputs, copies[i], i);
  }
  list->close();
  softgpu::CommandList* const lists[] = {list};
  gpu::executeCommandLists(gpu, lists);
  // The memory reads below need finished work: without this wait they could see images or copies
  // still being written.
  gpu::waitForGpu(gpu);

  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto image = outputs.images[i]->memory();
    const auto copy = copies[i].color->memory();
    // The three-iterator std::equal below reads as many bytes from the copy as the image holds, so
    // a smaller copy would be read past its end.
    ASSERT_EQ(image.size(), copy.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), copy.begin())) << "output " << i;
    // A copy needs other states than these, so both checks fail if a transition back is left out.
    EXPECT_EQ(outputs.images[i]->state(), softgpu::ResourceStates::UNORDERED_ACCESS);
    EXPECT_EQ(copies[i].color->state(), gpu::shaderResourceStates);
  }
  // The normal and position images differ, so each copy took its own output.
  EXPECT_FALSE(std::equal(copies[1].color->memory().begin(), copies[1].color->memory().end(),
                          copies[2].color->memory().begin()));
}

}  // namespace
}  // namespace raytracing_test
