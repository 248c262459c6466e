#pragma once
// The CPU-side form of every mesh the show builds: vertices and a triangle list of 32-bit
// indices into them. Builders fill it; the GPU upload turns it into a Mesh.

#include <cstdint>
#include <vector>

#include "core/types.h"

namespace content {

struct MeshData {
  std::vector<core::Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Appends four vertices a..a+3 with the indices a, a+1, a+2, a+2, a+3, a: two triangles
// sharing the diagonal from a to a+2.
void appendQuad(MeshData& mesh, const core::Vertex (&corners)[4]);

// Appends three vertices a..a+2 with the indices a, a+1, a+2.
void appendTriangle(MeshData& mesh, const core::Vertex (&corners)[3]);

}  // namespace content
