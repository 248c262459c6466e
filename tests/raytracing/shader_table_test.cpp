// The shader tables as the dispatch reads them from memory.

#include <cstring>

#include "core/math.h"
#include "raytracing_fixture.h"
#include "softgpu/api/resource.h"
#include "softgpu/memory/address_space.h"

namespace raytracing_test {
namespace {

// A view of the buffer's own bytes, not a copy, so it is only good while the buffer lives.
std::span<const std::byte> bytesOf(const softgpu::Resource& buffer) {
  return buffer.memory();
}

// Copying the bytes out avoids reading an address through a pointer that may not be aligned for
// it. The offset is not checked: the eight bytes from it on must lie inside the span.
softgpu::GpuVirtualAddress addressAt(std::span<const std::byte> bytes, std::size_t offset) {
  softgpu::GpuVirtualAddress address = 0;
  std::memcpy(&address, bytes.data() + offset, sizeof address);
  return address;
}

// A null identifier, which the state object gives for a name it lacks, counts as a mismatch, so a
// missing export fails the expectation instead of being dereferenced.
bool startsWith(std::span<const std::byte> bytes, std::size_t offset,
                const softgpu::ShaderIdentifier* identifier) {
  return identifier != nullptr &&
         std::memcmp(bytes.data() + offset, identifier->data(), identifier->size()) == 0;
}

using ShaderTableTest = RayTracingFixture;

// The textured instance is added first, so record 0 must name the textured hit group and record 1
// the plain one. A table written in another order, or with one group for both, fails.
TEST_F(ShaderTableTest, HitGroupRecordIHoldsInstanceIsProgramAndArguments) {
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  gpu::Texture texture;
  gpu::createTexture(gpu, texture, 2, 2);
  raytracing::addTexturedInstance(scene, quad.structure, texture,
                                  instanceConstants(core::matrixIdentity(), 0, 0, 0));
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(1, 2, 3), 2.0f, 0.25f));
  ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
  raytracing::beginRayTracingFrame(gpu, pipeline);
  raytracing::buildShaderTables(gpu, pipeline, scene);

  const softgpu::StateObject& so = *pipeline.stateObject;
  EXPECT_EQ(pipeline.rayGenTable->desc().width, 32u);
  EXPECT_EQ(pipeline.missTable->desc().width, 32u);
  EXPECT_TRUE(
      startsWith(bytesOf(*pipeline.rayGenTable), 0, so.getShaderIdentifier("qorRaygenShader")));
  EXPECT_TRUE(startsWith(bytesOf(*pipeline.missTable), 0, so.getShaderIdentifier("qorMissShader")));

  // Each record holds a 32-byte identifier, then eight-byte addresses at 32 (indices), 40
  // (vertices) and 48 (constants). The offsets below are fixed numbers, so a wrong stride or width
  // has to end the test before they are read.
  ASSERT_EQ(pipeline.hitGroupStride, 64u);
  ASSERT_EQ(pipeline.hitGroupTable->desc().width, 2u * 64u);
  const auto records = bytesOf(*pipeline.hitGroupTable);
  EXPECT_TRUE(startsWith(records, 0, so.getShaderIdentifier("qorHitGroup2")));
  EXPECT_TRUE(startsWith(records, 64, so.getShaderIdentifier("qorHitGroup")));
  // Both instances place the same quad, so both records must carry the same two buffer addresses.
  for (std::size_t record : {0u, 64u}) {
    EXPECT_EQ(addressAt(records, record + 32), quad.indexBuffer.resource->gpuVirtualAddress());
    EXPECT_EQ(addressAt(records, record + 40), quad.vertexBuffer.resource->gpuVirtualAddress());
  }
  // The second record's constants: the placement transposed, then emit and kr.
  const softgpu::ResolvedAddress constants = softgpu::resolveAddress(addressAt(records, 64 + 48));
  ASSERT_NE(constants.resource, nullptr);
  shaders::InstanceConstantBuffer stored;
  std::memcpy(static_cast<void*>(&stored), constants.resource->memory().data() + constants.offset,
              sizeof stored);
  // The translation (1, 2, 3) sits in the fourth row before transposing and in the fourth column
  // after it. Stored untransposed, m[3][0] would be 1 and m[0][3] would be 0.
  EXPECT_EQ(stored.modelMatrix.m[0][3], 1.0f);
  EXPECT_EQ(stored.modelMatrix.m[1][3], 2.0f);
  EXPECT_EQ(stored.modelMatrix.m[2][3], 3.0f);
  EXPECT_EQ(stored.modelMatrix.m[3][0], 0.0f);
  EXPECT_EQ(stored.emit, 2.0f);
  EXPECT_EQ(stored.kr, 0.25f);
}

TEST_F(ShaderTableTest, TopLevelInstanceDescriptionsNumberTheInstances) {
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  for (int i = 0; i < 3; ++i) {
    raytracing::addInstance(scene, quad.structure,
                            instanceConstants(core::matrixTranslation(4.0f * i, 5, 6), 0, 0));
  }
  ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
  const auto bytes = bytesOf(*scene.instanceDescs);
  ASSERT_EQ(bytes.size(), 3u * sizeof(softgpu::RaytracingInstanceDesc));
  for (std::uint32_t i = 0; i < 3; ++i) {
    softgpu::RaytracingInstanceDesc desc;
    std::memcpy(&desc, bytes.data() + i * sizeof desc, sizeof desc);
    EXPECT_EQ(desc.instanceID, i);
    // This offset selects the hit group record, so instance i reaches record i, in the order the
    // table test above expects.
    EXPECT_EQ(desc.instanceContributionToHitGroupIndex, i);
    EXPECT_EQ(desc.instanceMask, 0xFFu);
    EXPECT_EQ(desc.transform[0][0], 1.0f);
    // The descriptor keeps the translation in its last column; x is 0, 4 and 8 for the three
    // instances, which shows a swapped order.
    EXPECT_EQ(desc.transform[0][3], 4.0f * i);
    EXPECT_EQ(desc.transform[1][3], 5.0f);
    EXPECT_EQ(desc.transform[2][3], 6.0f);
    EXPECT_EQ(desc.accelerationStructure, quad.structure.result->gpuVirtualAddress());
  }
}

TEST_F(ShaderTableTest, ThePipelineNamesExactlyItsExportsAndHitGroups) {
  const softgpu::StateObject& so = *pipeline.stateObject;
  for (const char* name : {"qorRaygenShader", "qorMissShader", "qorHitGroup", "qorHitGroup2",
                           "qorClosestHitShader", "qorClosestHitShaderWithTexture"}) {
    EXPECT_NE(so.getShaderIdentifier(name), nullptr) << name;
  }
  EXPECT_EQ(so.getShaderIdentifier("qorHitGroup3"), nullptr);
  // The identifiers are compared by content, since two different pointers could still lead to
  // equal bytes, and then the record checks could not tell the groups apart.
  EXPECT_NE(*so.getShaderIdentifier("qorHitGroup"), *so.getShaderIdentifier("qorHitGroup2"));
}

}  // namespace
}  // namespace raytracing_test
