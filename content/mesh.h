#pragma once
// The GPU-side form of a mesh: its vertices and indices in two buffers, no CPU copy.

#include "content/mesh_data.h"
#include "gpu/gpu_buffer.h"

namespace content {

// Movable, not copyable. The index buffer is declared last so that it is released first.
struct Mesh {
  gpu::GpuBuffer vertexBuffer;  // stride 48, count = vertex count
  gpu::GpuBuffer indexBuffer;   // 32-bit indices, count = index count

  Mesh() = default;
  Mesh(Mesh&&) = default;
  Mesh& operator=(Mesh&&) = default;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
};

// Uploads the vertices (stride 48) and then the indices. Empty data gives a mesh without
// buffers (count 0). Throws PlatformError when the device refuses a buffer or the data does
// not fit the 32-bit byte sizes of the views.
Mesh uploadMesh(const gpu::GpuContext& gpu, const MeshData& data);

}  // namespace content
