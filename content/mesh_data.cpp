/*
 * Appends faces with vertices of their own, so neighbouring faces share none and can differ in
 * colour and texture coordinate.
 */
#include "content/mesh_data.h"

namespace content {

void appendQuad(MeshData& mesh, const core::Vertex (&corners)[4]) {
  // Read before the insert, when the size is the index of the first new corner: after 8 vertices a
  // quad gets 8, 9, 10, 10, 11, 8.
  const auto a = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), std::begin(corners), std::end(corners));
  mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 2, a + 3, a});
}

void appendTriangle(MeshData& mesh, const core::Vertex (&corners)[3]) {
  const auto a = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), std::begin(corners), std::end(corners));
  mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2});
}

}  // namespace content
