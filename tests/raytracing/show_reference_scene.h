#pragma once
// The show's frame as the reference tracer reads it: the instances of a scene with their
// meshes and textures copied out of the device's buffers.

#include <deque>
#include <span>
#include <vector>

#include "content/mesh.h"
#include "raytracing/acceleration_structures.h"
#include "reference_tracer.h"

namespace raytracing_test {

struct ShowReferenceScene {
  std::deque<reference::Mesh> meshes;
  std::deque<reference::Texture> textures;
  reference::Scene scene;
};

// `meshStructures` entry 0 is the Cornell box's, entry k + 1 that of meshList entry k, as the
// show builds them. The effect targets (half floats) and the model texture (B8G8R8A8) are
// read as they are now.
void describeShowScene(std::span<const raytracing::MeshAccelerationStructure> meshStructures,
                       const content::Mesh& cornellBox, std::span<const content::Mesh> meshList,
                       const raytracing::SceneAccelerationStructure& scene,
                       const shaders::SceneConstantBuffer& constants, std::uint32_t width,
                       std::uint32_t height, ShowReferenceScene& out);

}  // namespace raytracing_test
