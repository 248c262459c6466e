#pragma once
// The values a command list has set for the parameters of its root signature.

#include <array>
#include <cstdint>
#include <vector>

#include "softgpu/api/descriptor_heap.h"
#include "softgpu/api/resource_desc.h"

namespace softgpu {

inline constexpr std::uint32_t maxRootParameters = 64;

struct RootArguments {
  std::array<GpuVirtualAddress, maxRootParameters> descriptorAddresses{};
  std::array<GpuDescriptorHandle, maxRootParameters> tables{};
  std::array<std::vector<std::uint32_t>, maxRootParameters> constants{};
};

}  // namespace softgpu
