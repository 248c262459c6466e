#pragma once
// A committed resource: a buffer or a 2D texture with its own memory, its heap kind, its
// tracked state and, for a buffer, a GPU address that the device resolves back to it.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "softgpu/api/resource_desc.h"
#include "softgpu/api/resource_states.h"
#include "softgpu/api/result.h"

namespace softgpu {

class Resource {
 public:
  // Use Device::createCommittedResource.
  Resource(const HeapProperties& heap, const ResourceDesc& desc, ResourceStates initialState,
           std::unique_ptr<std::byte[]> memory, std::size_t size);
  ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  const ResourceDesc& desc() const { return desc_; }
  const HeapProperties& heapProperties() const { return heap_; }
  bool isBuffer() const { return desc_.dimension == ResourceDimension::BUFFER; }

  // The address of byte 0 of a buffer; 0 for a texture, which has no GPU address.
  GpuVirtualAddress gpuVirtualAddress() const { return address_; }

  // CPU access: only resources in upload, readback or CPU-writable custom heaps.
  HResult map(std::uint32_t subresource, const Range* readRange, void** data);
  void unmap(std::uint32_t subresource, const Range* writtenRange);
  HResult writeToSubresource(std::uint32_t subresource, const Box* box, const void* source,
                             std::uint32_t sourceRowPitch, std::uint32_t sourceDepthPitch);

  // The state the last executed barrier left; the device's record of it.
  ResourceStates state() const { return state_; }
  void setState(ResourceStates state) { state_ = state; }

  // The resource's memory as the device reads and writes it while executing commands.
  std::span<std::byte> memory() { return {memory_.get(), size_}; }
  std::span<const std::byte> memory() const { return {memory_.get(), size_}; }
  // Bytes from one row of texels to the next (textures are stored row after row, top first).
  std::uint32_t rowPitch() const { return rowPitch_; }
  std::uint32_t width() const { return static_cast<std::uint32_t>(desc_.width); }
  std::uint32_t height() const { return desc_.height; }

 private:
  bool cpuAccessible() const;

  std::string name_ = "unnamed resource";
  HeapProperties heap_;
  ResourceDesc desc_;
  ResourceStates state_;
  std::unique_ptr<std::byte[]> memory_;
  std::size_t size_ = 0;
  std::uint32_t rowPitch_ = 0;
  GpuVirtualAddress address_ = 0;
  int mapCount_ = 0;
};

}  // namespace softgpu
