/*
 * Creates buffers on the default and upload heaps and fills the upload ones through a short CPU
 * mapping. The vertex and index functions share one path: uploadBuffer empties the record and
 * copies the bytes, then the caller adds the view and the element count that the draw calls read.
 * A refusal by the device comes back as a null resource or false, not as an exception.
 */
#include "gpu/gpu_buffer.h"

#include <cstring>

namespace gpu {
namespace {

softgpu::HeapProperties heapOfType(softgpu::HeapType type) {
  softgpu::HeapProperties heap;
  heap.type = type;
  return heap;
}

// Replaces the record's buffer by a new upload buffer holding the bytes.
bool uploadBuffer(const GpuContext& gpu, GpuBuffer& buffer, const void* bytes, std::uint32_t size) {
  // Emptying first drops the record's hold on the old buffer before new memory is asked for, and
  // clears the old view and count if creation fails.
  buffer = GpuBuffer{};
  buffer.resource = createUploadBuffer(gpu, size, bytes);
  return buffer.resource != nullptr;
}

}  // namespace

std::shared_ptr<softgpu::Resource> createDefaultBuffer(const GpuContext& gpu, std::uint64_t size,
                                                       softgpu::ResourceStates initialState) {
  std::shared_ptr<softgpu::Resource> resource;
  const auto result = gpu.device->createCommittedResource(
      heapOfType(softgpu::HeapType::DEFAULT), softgpu::HeapFlags::NONE,
      softgpu::ResourceDesc::buffer(size, softgpu::ResourceFlags::ALLOW_UNORDERED_ACCESS),
      initialState, nullptr, resource);
  return result == softgpu::S_OK ? resource : nullptr;
}

std::shared_ptr<softgpu::Resource> createUploadBuffer(const GpuContext& gpu, std::uint64_t size,
                                                      const void* bytes) {
  std::shared_ptr<softgpu::Resource> resource;
  const auto result = gpu.device->createCommittedResource(
      heapOfType(softgpu::HeapType::UPLOAD), softgpu::HeapFlags::NONE,
      softgpu::ResourceDesc::buffer(size), softgpu::ResourceStates::GENERIC_READ, nullptr,
      resource);
  if (result != softgpu::S_OK) {
    return nullptr;
  }
  void* mapped = nullptr;
  resource->map(0, nullptr, &mapped);
  // With null bytes the buffer is created but nothing is written to it.
  if (bytes != nullptr) {
    std::memcpy(mapped, bytes, size);
  }
  resource->unmap(0, nullptr);
  return resource;
}

bool uploadVertexBuffer(const GpuContext& gpu, GpuBuffer& buffer, const void* bytes,
                        std::uint32_t stride, std::uint32_t size) {
  if (!uploadBuffer(gpu, buffer, bytes, size)) {
    return false;
  }
  buffer.vertexView = {buffer.resource->gpuVirtualAddress(), size, stride};
  // Counts whole vertices: 100 bytes at stride 32 give 3. A zero stride gives 0 instead of a
  // division by zero.
  buffer.count = stride == 0 ? 0 : size / stride;
  buffer.stride = stride;
  return true;
}

bool uploadIndexBuffer(const GpuContext& gpu, GpuBuffer& buffer, const void* bytes,
                       std::uint32_t size) {
  if (!uploadBuffer(gpu, buffer, bytes, size)) {
    return false;
  }
  buffer.indexView = {buffer.resource->gpuVirtualAddress(), size, softgpu::Format::R32_UINT};
  // Four bytes per index, matching R32_UINT: 24 bytes give 6 indices.
  buffer.count = size >> 2;
  return true;
}

}  // namespace gpu
