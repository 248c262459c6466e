/*
 * Turns the device-side scene into the plain data the reference tracer works on. Meshes and
 * textures are first copied out of buffer memory into the deques of the output, and the instances
 * and the albedo table then point at those copies. Two maps keyed by address lead from a device
 * object to its copy, so instances that share a mesh or an image share the copy too.
 */
#include "show_reference_scene.h"

#include <cstring>
#include <map>

#include "core/math.h"
#include "softgpu/api/resource.h"
#include "softgpu/memory/half.h"

namespace raytracing_test {
namespace {

// A mesh lacking either buffer comes back empty, so its instances stay in the scene without
// triangles.
reference::Mesh meshOf(const content::Mesh& mesh) {
  reference::Mesh out;
  if (!mesh.vertexBuffer.resource || !mesh.indexBuffer.resource) {
    return out;
  }
  out.vertices.resize(mesh.vertexBuffer.count);
  std::memcpy(out.vertices.data(), mesh.vertexBuffer.resource->memory().data(),
              out.vertices.size() * sizeof(core::Vertex));
  out.indices.resize(mesh.indexBuffer.count);
  std::memcpy(out.indices.data(), mesh.indexBuffer.resource->memory().data(),
              out.indices.size() * sizeof(std::uint32_t));
  return out;
}

reference::Texture textureOf(const softgpu::Resource& image) {
  const std::uint32_t width = image.width();
  const std::uint32_t height = image.height();
  if (image.desc().format == softgpu::Format::B8G8R8A8_UNORM) {
    std::vector<std::byte> bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
      // Rows may be padded to the pitch, while the converter is handed tightly packed ones: a
      // 2-texel row gives 8 bytes, whatever the pitch.
      const std::byte* row = image.memory().data() + std::size_t{y} * image.rowPitch();
      bytes.insert(bytes.end(), row, row + std::size_t{width} * 4);
    }
    return reference::textureFromBgra8(bytes, width, height);
  }
  reference::Texture texture{width, height, {}};
  std::vector<float> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    softgpu::halfBytesToFloats(image.memory().data() + std::size_t{y} * image.rowPitch(),
                               row.data(), row.size());
    for (std::uint32_t x = 0; x < width; ++x) {
      texture.texels.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]});
    }
  }
  return texture;
}

}  // namespace

// Results are appended, so `out` should start empty. Its scene points into its own deques and must
// not outlive them; a copy of it would still point into the original.
void describeShowScene(std::span<const raytracing::MeshAccelerationStructure> meshStructures,
                       const content::Mesh& cornellBox, std::span<const content::Mesh> meshList,
                       const raytracing::SceneAccelerationStructure& scene,
                       const shaders::SceneConstantBuffer& constants, std::uint32_t width,
                       std::uint32_t height, ShowReferenceScene& out) {
  std::map<const raytracing::MeshAccelerationStructure*, const reference::Mesh*> meshes;
  for (std::size_t k = 0; k < meshStructures.size(); ++k) {
    const content::Mesh& mesh = k == 0 ? cornellBox : meshList[k - 1];
    // A deque keeps references to its elements valid as it grows at the end; a vector could move
    // them and leave the map dangling.
    meshes[&meshStructures[k]] = &out.meshes.emplace_back(meshOf(mesh));
  }
  std::map<const softgpu::Resource*, const reference::Texture*> textures;
  for (std::size_t i = 0; i < scene.instances.size(); ++i) {
    const raytracing::SceneInstance& instance = scene.instances[i];
    const auto& image = scene.albedoTextures[i];
    const auto& c = instance.constants;
    // The constants hold the placement transposed for the shader, so transposing again restores
    // the row-vector form. An instance whose mesh is not an element of meshStructures makes at()
    // throw.
    out.scene.instances.push_back({meshes.at(instance.mesh), core::matrixTranspose(c.modelMatrix),
                                   c.emit, c.kr, c.materialID, image != nullptr});
    if (image) {
      if (textures.count(image.get()) == 0) {
        textures[image.get()] = &out.textures.emplace_back(textureOf(*image));
      }
      // Only textured instances add an entry: for textured, plain, textured the table has two, the
      // second belonging to instance 2.
      out.scene.albedo.push_back(textures[image.get()]);
    }
  }
  out.scene.constants = constants;
  out.scene.width = width;
  out.scene.height = height;
}

}  // namespace raytracing_test
