#include "raytracing/acceleration_structures.h"

#include <stdexcept>

namespace raytracing {

namespace {

core::Matrix transposed(const core::Matrix& m) {
  core::Matrix t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      t.m[r][c] = m.m[c][r];
    }
  }
  return t;
}

void appendInstance(SceneAccelerationStructure& scene, const MeshAccelerationStructure& mesh,
                    const InstanceConstantBuffer& constants,
                    std::shared_ptr<softgpu::Resource> texture) {
  SceneInstance instance;
  instance.mesh = &mesh;
  instance.constants = constants;
  instance.constants.modelMatrix = transposed(constants.modelMatrix);
  scene.instances.push_back(instance);
  scene.albedoTextures.push_back(std::move(texture));
}

}  // namespace

void buildMeshAccelerationStructure(gpu::GpuContext&, MeshAccelerationStructure&,
                                    const gpu::GpuBuffer&, const gpu::GpuBuffer&) {
  throw std::logic_error("buildMeshAccelerationStructure: not built yet");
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

bool buildSceneAccelerationStructure(gpu::GpuContext&, SceneAccelerationStructure&) {
  throw std::logic_error("buildSceneAccelerationStructure: not built yet");
}

}  // namespace raytracing
