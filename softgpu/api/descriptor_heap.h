#pragma once
// Descriptor heaps and the views they hold. A handle names one descriptor of one heap; the
// CPU handle is used to write and bind render targets, the GPU handle to point a root
// descriptor table at a shader-visible heap.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "softgpu/memory/format.h"
#include "softgpu/api/resource_desc.h"

namespace softgpu {

class Resource;
class DescriptorHeap;

enum class DescriptorHeapType : std::uint32_t { CBV_SRV_UAV = 0, SAMPLER = 1, RTV = 2, DSV = 3 };
enum class DescriptorHeapFlags : std::uint32_t { NONE = 0, SHADER_VISIBLE = 1 };

inline const char* heapTypeName(DescriptorHeapType type) {
  switch (type) {
    case DescriptorHeapType::CBV_SRV_UAV:
      return "CBV_SRV_UAV";
    case DescriptorHeapType::SAMPLER:
      return "SAMPLER";
    case DescriptorHeapType::RTV:
      return "RTV";
    case DescriptorHeapType::DSV:
      return "DSV";
  }
  return "unknown";
}

struct DescriptorHeapDesc {
  DescriptorHeapType type = DescriptorHeapType::CBV_SRV_UAV;
  std::uint32_t numDescriptors = 1;
  DescriptorHeapFlags flags = DescriptorHeapFlags::NONE;
  std::uint32_t nodeMask = 0;
};

struct CpuDescriptorHandle {
  DescriptorHeap* heap = nullptr;
  std::uint32_t index = 0;
  CpuDescriptorHandle offset(std::uint32_t count) const { return {heap, index + count}; }
};

struct GpuDescriptorHandle {
  DescriptorHeap* heap = nullptr;
  std::uint32_t index = 0;
  GpuDescriptorHandle offset(std::uint32_t count) const { return {heap, index + count}; }
};

// The default mapping of a shader-resource view: red, green, blue, alpha in order.
inline constexpr std::uint32_t DEFAULT_SHADER_4_COMPONENT_MAPPING = 0x1688;

struct ConstantBufferViewDesc {
  GpuVirtualAddress bufferLocation = 0;
  std::uint32_t sizeInBytes = 0;
};

struct ShaderResourceViewDesc {
  Format format = Format::UNKNOWN;
  std::uint32_t shader4ComponentMapping = DEFAULT_SHADER_4_COMPONENT_MAPPING;
  std::uint32_t mostDetailedMip = 0;
  std::uint32_t mipLevels = 1;
  std::uint32_t planeSlice = 0;
  float resourceMinLodClamp = 0.0f;
};

struct UnorderedAccessViewDesc {
  Format format = Format::UNKNOWN;
};

struct RenderTargetViewDesc {
  Format format = Format::UNKNOWN;
  std::uint32_t mipSlice = 0;
  std::uint32_t planeSlice = 0;
};

struct DepthStencilViewDesc {
  Format format = Format::UNKNOWN;
  std::uint32_t mipSlice = 0;
};

// What a descriptor holds: nothing yet, or one view of one resource.
struct EmptyDescriptor {};
struct ConstantBufferView {
  ConstantBufferViewDesc desc;
};
struct ShaderResourceView {
  Resource* resource;
  ShaderResourceViewDesc desc;
};
struct UnorderedAccessView {
  Resource* resource;
  UnorderedAccessViewDesc desc;
};
struct RenderTargetView {
  Resource* resource;
  RenderTargetViewDesc desc;
};
struct DepthStencilView {
  Resource* resource;
  DepthStencilViewDesc desc;
};
using Descriptor = std::variant<EmptyDescriptor, ConstantBufferView, ShaderResourceView,
                                UnorderedAccessView, RenderTargetView, DepthStencilView>;

class DescriptorHeap {
 public:
  explicit DescriptorHeap(const DescriptorHeapDesc& desc)
      : desc_(desc), descriptors_(desc.numDescriptors) {}

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  const DescriptorHeapDesc& desc() const { return desc_; }
  bool shaderVisible() const { return desc_.flags == DescriptorHeapFlags::SHADER_VISIBLE; }

  CpuDescriptorHandle cpuDescriptorHandleForHeapStart() { return {this, 0}; }
  GpuDescriptorHandle gpuDescriptorHandleForHeapStart() { return {this, 0}; }

  std::uint32_t size() const { return static_cast<std::uint32_t>(descriptors_.size()); }
  // Null when the index lies outside the heap.
  Descriptor* descriptor(std::uint32_t index) {
    return index < descriptors_.size() ? &descriptors_[index] : nullptr;
  }

 private:
  std::string name_ = "unnamed descriptor heap";
  DescriptorHeapDesc desc_;
  std::vector<Descriptor> descriptors_;
};

}  // namespace softgpu
