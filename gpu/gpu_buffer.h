#pragma once
// Buffers: plain buffers for acceleration structures and shader tables, and vertex and
// index buffers of meshes, all written through a CPU mapping of an upload heap.

#include <cstdint>
#include <memory>

#include "gpu/gpu_context.h"

namespace gpu {

// One vertex or index buffer. The view fields together are the vertex- or index-buffer view
// handed to the command list.
struct GpuBuffer {
  std::shared_ptr<softgpu::Resource> resource;
  softgpu::VertexBufferView vertexView;  // vertex buffer
  softgpu::IndexBufferView indexView;    // index buffer
  std::uint32_t count = 0;               // vertices (size / stride) or 32-bit indices (size / 4)
  std::uint32_t stride = 0;              // vertex buffer only
};

// Default heap, ALLOW_UNORDERED_ACCESS, the given state; null when the device refuses.
std::shared_ptr<softgpu::Resource> createDefaultBuffer(const GpuContext& gpu, std::uint64_t size,
                                                       softgpu::ResourceStates initialState);

// Upload heap holding a copy of `size` bytes; null when the device refuses.
std::shared_ptr<softgpu::Resource> createUploadBuffer(const GpuContext& gpu, std::uint64_t size,
                                                      const void* bytes);

// Fill the record as a vertex buffer of `size` bytes with the given stride, or as an index
// buffer of 32-bit indices; a previous buffer of the record is released first. Return false
// (leaving an empty record) when the device refuses the buffer.
bool uploadVertexBuffer(const GpuContext& gpu, GpuBuffer& buffer, const void* bytes,
                        std::uint32_t stride, std::uint32_t size);
bool uploadIndexBuffer(const GpuContext& gpu, GpuBuffer& buffer, const void* bytes,
                       std::uint32_t size);

}  // namespace gpu
