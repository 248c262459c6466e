#pragma once
// Bottom-level structures, one per mesh, built once while loading; the frame's instance list
// and the top-level structure rebuilt from it every frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/gpu_buffer.h"
#include "gpu/texture.h"
#include "shaders/raytracing_constants.h"
#include "softgpu/api/raytracing_desc.h"

namespace raytracing {

using shaders::InstanceConstantBuffer;

// The top-level buffers are sized once for this many instances.
inline constexpr std::uint32_t maxSceneInstances = 1024;

struct MeshAccelerationStructure {
  std::shared_ptr<softgpu::Resource> result;
  std::shared_ptr<softgpu::Resource> scratch;
  softgpu::RaytracingGeometryDesc geometry;  // also names the index and vertex buffers
  std::shared_ptr<softgpu::CommandList> commandList;
};

struct SceneInstance {
  const MeshAccelerationStructure* mesh = nullptr;  // not owned
  alignas(16) InstanceConstantBuffer constants;     // model matrix stored transposed
};

struct SceneAccelerationStructure {
  std::shared_ptr<softgpu::Resource> result;
  std::shared_ptr<softgpu::Resource> scratch;
  std::shared_ptr<softgpu::Resource> instanceDescs;
  std::vector<SceneInstance> instances;
  // Parallel to `instances`: the texture the instance's hit program samples, or null.
  std::vector<std::shared_ptr<softgpu::Resource>> albedoTextures;
  std::shared_ptr<softgpu::CommandList> commandList;
};

// Builds the mesh's bottom-level structure from its vertex buffer (positions read with the
// buffer's stride) and 32-bit index buffer, submits the build alone and waits for it.
// Leaves the record without buffers when the mesh has no triangles.
void buildMeshAccelerationStructure(gpu::GpuContext& gpu, MeshAccelerationStructure& mesh,
                                    const gpu::GpuBuffer& vertexBuffer,
                                    const gpu::GpuBuffer& indexBuffer);

void clearInstances(SceneAccelerationStructure& scene);
std::uint32_t instanceCount(const SceneAccelerationStructure& scene);

// `constants.modelMatrix` is the placement in row-vector convention; it is stored
// transposed. Vertex-coloured instances use hit group qorHitGroup.
void addInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                 const InstanceConstantBuffer& constants);
// Textured instances use hit group qorHitGroup2 and sample the texture.
void addTexturedInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                         const gpu::Texture& texture, const InstanceConstantBuffer& constants);
void addTexturedInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                         const gpu::RenderTexture& texture,
                         const InstanceConstantBuffer& constants);

// Rebuilds the top-level structure from the instance list and waits for it. False when
// nothing could be built (among others: an empty list); the frame is then not ray traced.
bool buildSceneAccelerationStructure(gpu::GpuContext& gpu, SceneAccelerationStructure& scene);

}  // namespace raytracing
