#pragma once
// The show's room for the ray tracer, outside the show: the meshes, their bottom-level
// structures, the model texture, the effect targets and the pipeline, and one frame's scene
// and constants at a chosen show time. Used by the benchmark and the picture tool.

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "content/mesh_builders.h"
#include "content/model_texture.h"
#include "raytracing/ray_dispatch.h"
#include "show/camera_route.h"
#include "show/scene_constants.h"
#include "show/scene_schedule.h"
#include "softgpu/presentation/surface.h"

namespace bench {

struct ShowRoom {
  ShowRoom() {
    gpu::initGpuContext(gpu, std::make_shared<softgpu::MemorySurface>());
    for (std::size_t i = 0; i < effectTargets.size(); ++i) {
      gpu::createRenderTexture(gpu, effectTargets[i], "effectTargets[" + std::to_string(i) + "]");
    }
    cornellBox = content::makeCornellBoxMesh(gpu);
    meshList = content::buildMeshList(gpu);
    modelTexture = content::loadBmpTexture(gpu);
    raytracing::createRayTracingOutputs(gpu, outputs);
    meshStructures.resize(meshList.size() + 1);
    raytracing::buildMeshAccelerationStructure(gpu, meshStructures[0], cornellBox.vertexBuffer,
                                               cornellBox.indexBuffer);
    for (std::size_t k = 0; k < meshList.size(); ++k) {
      raytracing::buildMeshAccelerationStructure(gpu, meshStructures[k + 1],
                                                 meshList[k].vertexBuffer, meshList[k].indexBuffer);
    }
    raytracing::createRayTracingPipeline(gpu, pipeline);
  }
  ~ShowRoom() { gpu::shutdownGpu(gpu); }

  // The scene and constants of show time t, as a frame builds them.
  void buildFrame(float t) {
    gpu::resetFrameAllocator(gpu);
    raytracing::clearInstances(scene);
    lights.clear();
    show::buildScene(scene, lights, meshStructures, {effectTargets, modelTexture}, t);
    raytracing::buildSceneAccelerationStructure(gpu, scene);
    // The route moves on by one key per call, as frames do; catch up with the show time.
    show::CameraRoute route;
    show::CameraPose pose;
    for (std::size_t key = 0; key <= route.keys.size(); ++key) {
      pose = show::evaluateCamera(route, t);
    }
    show::fillSceneConstants(pipeline.sceneConstants, pose, t, lights);
  }

  // Records the tables and the dispatch; returns the list, ready to submit.
  softgpu::CommandList* recordDispatch() {
    softgpu::CommandList* list = raytracing::beginRayTracingFrame(gpu, pipeline);
    raytracing::buildShaderTables(gpu, pipeline, scene);
    raytracing::recordDispatchRays(gpu, pipeline, outputs, scene);
    list->close();
    return list;
  }

  void submit(softgpu::CommandList* list) {
    softgpu::CommandList* const lists[] = {list};
    gpu::executeCommandLists(gpu, lists);
    gpu::waitForGpu(gpu);
  }

  gpu::GpuContext gpu;
  std::array<gpu::RenderTexture, 3> effectTargets;
  content::Mesh cornellBox;
  std::vector<content::Mesh> meshList;
  gpu::Texture modelTexture;
  raytracing::RayTracingOutputs outputs;
  std::vector<raytracing::MeshAccelerationStructure> meshStructures;
  raytracing::SceneAccelerationStructure scene;
  raytracing::RayTracingPipeline pipeline;
  show::LightList lights;
};

}  // namespace bench
