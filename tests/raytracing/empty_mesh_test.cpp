// A mesh without triangles gets no bottom-level structure and leaves no command list open in
// the frame's allocator, so the frames after it reset their allocators as usual.

#include <cstdint>
#include <vector>

#include "core/math.h"
#include "raytracing_fixture.h"
#include "softgpu/api/resource.h"

namespace raytracing_test {
namespace {

struct EmptyMeshCase {
  const char* name;
  std::vector<std::uint32_t> indices;  // fewer than three: no triangle
};

void PrintTo(const EmptyMeshCase& meshCase, std::ostream* out) {
  *out << meshCase.name;
}

class EmptyMeshTest : public RayTracingFixture,
                      public ::testing::WithParamInterface<EmptyMeshCase> {
 protected:
  void uploadMesh(TestMesh& mesh) {
    const core::Vertex vertices[3] = {{{0, 0, 0, 1}, {1, 1, 1, 1}, {}},
                                      {{1, 0, 0, 1}, {1, 1, 1, 1}, {}},
                                      {{0, 1, 0, 1}, {1, 1, 1, 1}, {}}};
    ASSERT_TRUE(gpu::uploadVertexBuffer(gpu, mesh.vertexBuffer, vertices, sizeof(core::Vertex),
                                        sizeof vertices));
    const auto& indices = GetParam().indices;
    if (!indices.empty()) {
      ASSERT_TRUE(gpu::uploadIndexBuffer(gpu, mesh.indexBuffer, indices.data(),
                                         static_cast<std::uint32_t>(indices.size() * 4)));
    }
  }

  void endFrame() {
    gpu::executeCommandLists(gpu, {});
    gpu::waitForGpu(gpu);
    gpu::presentFrame(gpu);
  }
};

TEST_P(EmptyMeshTest, IsLeftWithoutAStructureAndTheFramesGoOn) {
  TestMesh& mesh = meshes.emplace_back();
  uploadMesh(mesh);
  // The record held a structure before: rebuilding it from no triangles drops it.
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  mesh.structure = quad.structure;
  constexpr int frames = 5;
  for (int frame = 0; frame < frames; ++frame) {
    ASSERT_EQ(gpu::resetFrameAllocator(gpu), softgpu::S_OK) << "frame " << frame;
    raytracing::buildMeshAccelerationStructure(gpu, mesh.structure, mesh.vertexBuffer,
                                               mesh.indexBuffer);
    EXPECT_EQ(mesh.structure.result, nullptr);
    EXPECT_EQ(mesh.structure.scratch, nullptr);
    EXPECT_EQ(mesh.structure.commandList, nullptr);
    endFrame();
  }
  for (const auto& allocator : gpu.commandAllocators) {
    EXPECT_EQ(allocator->recordingList(), nullptr);
  }
  // The meshes with triangles are still traced.
  ASSERT_EQ(gpu::resetFrameAllocator(gpu), softgpu::S_OK);
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 1.0f, 0.0f));
  ASSERT_TRUE(traceFrame());
  EXPECT_GT(texel(0, 420, 310).x, 0.0f);  // a pixel of the quad, which a miss leaves 0
}

INSTANTIATE_TEST_SUITE_P(Meshes, EmptyMeshTest,
                         ::testing::Values(EmptyMeshCase{"noIndexBuffer", {}},
                                           EmptyMeshCase{"twoIndices", {0, 1}}),
                         [](const ::testing::TestParamInfo<EmptyMeshCase>& meshCase) {
                           return std::string(meshCase.param.name);
                         });

}  // namespace
}  // namespace raytracing_test
