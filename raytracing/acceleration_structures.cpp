/*
 * Builds the two levels of ray-tracing acceleration structure and keeps the instance list that
 * joins them. A mesh is built first, which also fills in its geometry description; instances then
 * refer to it by pointer, and the scene build turns the list into a top-level structure. Both
 * builds are submitted alone and waited for, so a result is complete when its function returns. An
 * instance's position in the list serves as its id and hit-group offset, so the list must stay
 * unchanged from the scene build until the dispatch is recorded.
 */
#include "raytracing/acceleration_structures.h"

#include <cstring>

#include "core/math.h"
#include "gpu/resource_check.h"
#include "raytracing/gpu_submission.h"

namespace raytracing {

namespace {

// Adds to both vectors together, which keeps albedoTextures[i] the texture of instances[i]; later
// code indexes the two with the same i. A null texture marks a vertex-coloured instance. Only the
// mesh's address is kept, so the mesh must neither move nor be destroyed while the list is in use.
void appendInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                    const InstanceConstantBuffer& constants,
                    std::shared_ptr<softgpu::Resource> texture) {
  SceneInstance instance;
  instance.mesh = &mesh;
  instance.constants = constants;
  // Turns the row-vector placement, with its translation in the last row, into one with the
  // translation in the last column, the form instanceDescriptions copies from.
  instance.constants.modelMatrix = core::matrixTranspose(constants.modelMatrix);
  scene.instances.push_back(instance);
  scene.albedoTextures.push_back(std::move(texture));
}

softgpu::RaytracingGeometryDesc triangleGeometry(const gpu::GpuBuffer& vertexBuffer,
                                                 const gpu::GpuBuffer& indexBuffer) {
  softgpu::RaytracingGeometryDesc geometry;
  geometry.type = softgpu::RaytracingGeometryType::TRIANGLES;
  geometry.flags = softgpu::RaytracingGeometryFlags::NONE;
  auto& triangles = geometry.triangles;
  triangles.indexFormat = softgpu::Format::R32_UINT;
  triangles.vertexFormat = softgpu::Format::R32G32B32_FLOAT;
  triangles.indexCount = indexBuffer.count;
  triangles.vertexCount = vertexBuffer.count;
  // A buffer without a resource is described by address 0. The description holds bare addresses
  // and does not keep the buffers alive.
  triangles.indexBuffer = indexBuffer.resource ? indexBuffer.resource->gpuVirtualAddress() : 0;
  triangles.vertexBuffer.startAddress =
      vertexBuffer.resource ? vertexBuffer.resource->gpuVirtualAddress() : 0;
  triangles.vertexBuffer.strideInBytes = vertexBuffer.stride;
  return geometry;
}

// Instance i: the placement as a 3 x 4 affine transform, id and hit-group offset i.
std::vector<softgpu::RaytracingInstanceDesc> instanceDescriptions(
    const SceneAccelerationStructure& scene) {
  std::vector<softgpu::RaytracingInstanceDesc> descs(scene.instances.size());
  for (std::uint32_t i = 0; i < descs.size(); ++i) {
    const SceneInstance& instance = scene.instances[i];
    // Only the first three rows of the transposed matrix fit; the dropped fourth is 0 0 0 1 for an
    // affine placement. A move by (5, 0, 2) has its 5, 0 and 2 at the ends of those rows, elements
    // 3, 7 and 11 of the twelve copied.
    std::memcpy(descs[i].transform, instance.constants.modelMatrix.m, sizeof descs[i].transform);
    descs[i].instanceID = i;
    descs[i].instanceMask = 0xFF;
    // buildShaderTables writes one hit-group record per instance in this same order, so offset i
    // leads to the instance's own buffers and constants.
    descs[i].instanceContributionToHitGroupIndex = i;
    descs[i].flags = static_cast<std::uint32_t>(softgpu::RaytracingInstanceFlags::NONE);
    // A mesh without triangles has no structure; its instance stays in the list with address 0, so
    // the numbers of those after it do not shift.
    descs[i].accelerationStructure =
        instance.mesh->result ? instance.mesh->result->gpuVirtualAddress() : 0;
  }
  return descs;
}

}  // namespace

void buildMeshAccelerationStructure(gpu::GpuContext& gpu, MeshAccelerationStructure& mesh,
                                    const gpu::GpuBuffer& vertexBuffer,
                                    const gpu::GpuBuffer& indexBuffer) {
  mesh.commandList.reset();
  mesh.geometry = triangleGeometry(vertexBuffer, indexBuffer);

  softgpu::BuildRaytracingAccelerationStructureInputs inputs;
  inputs.type = softgpu::RaytracingAccelerationStructureType::BOTTOM_LEVEL;
  inputs.flags = softgpu::RaytracingAccelerationStructureBuildFlags::MINIMIZE_MEMORY;
  inputs.numDescs = 1;
  inputs.geometryDescs = &mesh.geometry;
  softgpu::RaytracingAccelerationStructurePrebuildInfo sizes;
  gpu.device->getRaytracingAccelerationStructurePrebuildInfo(inputs, sizes);
  // A mesh without triangles gets no structure. The list is opened only for a build, so
  // that no list is left recording into the frame's allocator.
  if (sizes.resultDataMaxSizeInBytes == 0) {
    mesh.result.reset();
    mesh.scratch.reset();
    return;
  }
  // Acceleration structures live in the default heap in their own state.
  mesh.result =
      gpu::createDefaultBuffer(gpu, sizes.resultDataMaxSizeInBytes,
                               softgpu::ResourceStates::RAYTRACING_ACCELERATION_STRUCTURE);
  mesh.scratch =
      gpu::createDefaultBuffer(gpu, sizes.scratchDataSizeInBytes, softgpu::ResourceStates::COMMON);
  gpu::requireResource(mesh.result, "bottom-level structure");
  gpu::requireResource(mesh.scratch, "bottom-level scratch");
  mesh.result->setName("bottom-level structure");
  mesh.scratch->setName("bottom-level scratch");

  softgpu::BuildRaytracingAccelerationStructureDesc build;
  build.destAccelerationStructureData = mesh.result->gpuVirtualAddress();
  build.inputs = inputs;
  build.scratchAccelerationStructureData = mesh.scratch->gpuVirtualAddress();
  mesh.commandList = openCommandList(gpu, "bottom-level build");
  mesh.commandList->buildRaytracingAccelerationStructure(build);
  submitAndWait(gpu, *mesh.commandList);
}

void clearInstances(SceneAccelerationStructure& scene) {
  scene.instances.clear();
  scene.albedoTextures.clear();
}

std::uint32_t instanceCount(const SceneAccelerationStructure& scene) {
  return static_cast<std::uint32_t>(scene.instances.size());
}

void addInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                 const InstanceConstantBuffer& constants) {
  appendInstance(scene, mesh, constants, nullptr);
}

void addTexturedInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                         const gpu::Texture& texture, const InstanceConstantBuffer& constants) {
  appendInstance(scene, mesh, constants, texture.resource);
}

void addTexturedInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                         const gpu::RenderTexture& texture,
                         const InstanceConstantBuffer& constants) {
  appendInstance(scene, mesh, constants, texture.color);
}

bool buildSceneAccelerationStructure(gpu::GpuContext& gpu, SceneAccelerationStructure& scene) {
  // The list is opened only once the build is sure to be recorded: a frame that cannot be
  // built leaves no list recording into the frame's allocator.
  scene.commandList.reset();
  softgpu::BuildRaytracingAccelerationStructureInputs inputs;
  inputs.type = softgpu::RaytracingAccelerationStructureType::TOP_LEVEL;
  inputs.flags = softgpu::RaytracingAccelerationStructureBuildFlags::PREFER_FAST_TRACE;
  // Sizes are asked for the maximum, not the current count, so that the buffers made by the first
  // build also fit later ones: 10 instances now and 900 later use the same pair. The actual count
  // replaces this value before the build is recorded.
  inputs.numDescs = maxSceneInstances;
  softgpu::RaytracingAccelerationStructurePrebuildInfo sizes;
  gpu.device->getRaytracingAccelerationStructurePrebuildInfo(inputs, sizes);
  // The buffers are sized once for maxSceneInstances; a longer list cannot be built.
  if (sizes.resultDataMaxSizeInBytes == 0 || scene.instances.empty() ||
      scene.instances.size() > maxSceneInstances) {
    // scene.result may still hold an earlier frame's structure here, so callers must go by the
    // returned value and not by whether a result exists.
    return false;
  }
  const std::vector<softgpu::RaytracingInstanceDesc> descs = instanceDescriptions(scene);
  if (!scene.scratch) {
    scene.scratch = gpu::createDefaultBuffer(gpu, sizes.scratchDataSizeInBytes,
                                             softgpu::ResourceStates::COMMON);
    gpu::requireResource(scene.scratch, "top-level scratch");
    scene.scratch->setName("top-level scratch");
  }
  if (!scene.result) {
    scene.result =
        gpu::createDefaultBuffer(gpu, sizes.resultDataMaxSizeInBytes,
                                 softgpu::ResourceStates::RAYTRACING_ACCELERATION_STRUCTURE);
    gpu::requireResource(scene.result, "top-level structure");
    scene.result->setName("top-level structure");
  }
  // Unlike the pair above, this buffer is made anew for each build and holds just the current
  // instances. The old one can be let go because its build was waited for.
  scene.instanceDescs = gpu::createUploadBuffer(
      gpu, descs.size() * sizeof(softgpu::RaytracingInstanceDesc), descs.data());
  gpu::requireResource(scene.instanceDescs, "instance descriptions");
  scene.instanceDescs->setName("instance descriptions");

  softgpu::BuildRaytracingAccelerationStructureDesc build;
  build.destAccelerationStructureData = scene.result->gpuVirtualAddress();
  build.inputs = inputs;
  build.inputs.numDescs = static_cast<std::uint32_t>(descs.size());
  build.inputs.instanceDescs = scene.instanceDescs->gpuVirtualAddress();
  build.scratchAccelerationStructureData = scene.scratch->gpuVirtualAddress();
  scene.commandList = openCommandList(gpu, "top-level build");
  scene.commandList->buildRaytracingAccelerationStructure(build);
  submitAndWait(gpu, *scene.commandList);
  return true;
}

}  // namespace raytracing
