/*
 * Keeps a block of shader constants in upload memory that the CPU overwrites in place.
 * createConstantBuffer comes first; the first setter call then opens the mapping that later calls
 * reuse, until destroyConstantBuffer closes it. Both setters write from byte 0 and hand the list
 * an address, not the bytes, so two values needed by the same submission need two buffers.
 */
#include "gpu/constant_buffer.h"

#include <cstring>

#include "gpu/resource_check.h"

namespace gpu {
namespace {

// At the first write: the view in the buffer's own heap, and the mapping that stays open.
void mapOnFirstWrite(ConstantBuffer& cb) {
  if (cb.mapped != nullptr) {
    return;
  }
  const softgpu::ConstantBufferViewDesc view{cb.buffer->gpuVirtualAddress(), constantBufferSize};
  cb.device->createConstantBufferView(&view, cb.cbvHeap->cpuDescriptorHandleForHeapStart());
  void* data = nullptr;
  cb.buffer->map(0, nullptr, &data);
  cb.mapped = static_cast<std::byte*>(data);
}

}  // namespace

void createConstantBuffer(const GpuContext& gpu, ConstantBuffer& cb) {
  softgpu::DescriptorHeapDesc heap;
  heap.type = softgpu::DescriptorHeapType::CBV_SRV_UAV;
  heap.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
  gpu.device->createDescriptorHeap(heap, cb.cbvHeap);
  softgpu::HeapProperties upload;
  upload.type = softgpu::HeapType::UPLOAD;
  gpu.device->createCommittedResource(upload, softgpu::HeapFlags::NONE,
                                      softgpu::ResourceDesc::buffer(constantBufferSize),
                                      softgpu::ResourceStates::GENERIC_READ, nullptr, cb.buffer);
  // The pointer must be tested before setName, the first call through it.
  requireResource(cb.buffer, "constant buffer");
  cb.buffer->setName("constant buffer");
  // A record created again must not keep a pointer into its former buffer.
  cb.mapped = nullptr;
  cb.device = gpu.device;
}

void setFloat(ConstantBuffer& cb, softgpu::CommandList& list, float value, std::uint32_t index) {
  mapOnFirstWrite(cb);
  std::memcpy(cb.mapped, &value, sizeof value);
  list.setGraphicsRootConstantBufferView(index, cb.buffer->gpuVirtualAddress());
}

void setMatrix(ConstantBuffer& cb, softgpu::CommandList& list, const core::Matrix& m) {
  mapOnFirstWrite(cb);
  std::memcpy(cb.mapped, m.m, sizeof m.m);
  list.setGraphicsRootConstantBufferView(0, cb.buffer->gpuVirtualAddress());
}

void destroyConstantBuffer(ConstantBuffer& cb) {
  // A second destroy finds null here and skips the buffer pointer, which the first call emptied.
  if (cb.mapped != nullptr) {
    cb.buffer->unmap(0, nullptr);
  }
  cb = ConstantBuffer{};
}

}  // namespace gpu
