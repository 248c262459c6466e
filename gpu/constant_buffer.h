#pragma once
// Small per-draw constants: a 256-byte upload buffer, mapped at its first write and kept
// mapped, bound by its address as a root constant-buffer view.

#include <cstdint>
#include <memory>

#include "core/types.h"
#include "gpu/gpu_context.h"

namespace gpu {

inline constexpr std::uint32_t constantBufferSize = 256;

struct ConstantBuffer {
  std::shared_ptr<softgpu::DescriptorHeap> cbvHeap;
  std::shared_ptr<softgpu::Resource> buffer;
  std::byte* mapped = nullptr;              // null until the first write
  std::shared_ptr<softgpu::Device> device;  // makes the view at the first write
};

void createConstantBuffer(const GpuContext& gpu, ConstantBuffer& cb);
// Writes the float at byte 0 and binds the buffer to root parameter `index`.
void setFloat(ConstantBuffer& cb, softgpu::CommandList& list, float value, std::uint32_t index);
// Writes the 16 floats in the order given to bytes 0 to 63 and binds root parameter 0.
void setMatrix(ConstantBuffer& cb, softgpu::CommandList& list, const core::Matrix& m);
void destroyConstantBuffer(ConstantBuffer& cb);

}  // namespace gpu
