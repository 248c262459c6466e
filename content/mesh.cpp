/*
 * Copies CPU-side mesh data into a vertex and an index buffer on the GPU, turning any failure into
 * an exception.
 */
#include "content/mesh.h"

#include <cstdint>
#include <limits>
#include <string>

#include "platform/platform_error.h"

namespace content {
namespace {

template <typename T>
std::uint32_t byteSize(const std::vector<T>& items) {
  // Multiplied in 64 bits so that the check sees the true size: at 48 bytes each, 89478485
  // vertices still fit and one more does not.
  const std::uint64_t size = std::uint64_t{sizeof(T)} * items.size();
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw platform::PlatformError("mesh of " + std::to_string(items.size()) +
                                  " elements exceeds a 4 GiB buffer view");
  }
  return static_cast<std::uint32_t>(size);
}

}  // namespace

Mesh uploadMesh(const gpu::GpuContext& gpu, const MeshData& data) {
  Mesh mesh;
  if (data.vertices.empty() && data.indices.empty()) {
    return mesh;
  }
  // Both sizes are checked before the first upload, so an oversized index list throws before any
  // buffer is requested.
  const std::uint32_t vertexBytes = byteSize(data.vertices);
  const std::uint32_t indexBytes = byteSize(data.indices);
  if (!gpu::uploadVertexBuffer(gpu, mesh.vertexBuffer, data.vertices.data(), sizeof(core::Vertex),
                               vertexBytes) ||
      !gpu::uploadIndexBuffer(gpu, mesh.indexBuffer, data.indices.data(), indexBytes)) {
    throw platform::PlatformError("the device refused the buffers of a mesh of " +
                                  std::to_string(data.vertices.size()) + " vertices");
  }
  return mesh;
}

}  // namespace content
