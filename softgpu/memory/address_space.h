#pragma once
// The GPU address space: every live buffer owns a range of 64-bit addresses, never reused,
// so that an address can be resolved back to its buffer and a stale one to nothing.

#include <cstdint>

#include "softgpu/api/resource_desc.h"

namespace softgpu {

class Resource;

struct ResolvedAddress {
  Resource* resource = nullptr;  // null when the address lies in no live buffer
  std::uint64_t offset = 0;
};

GpuVirtualAddress allocateAddressRange(Resource& resource, std::uint64_t size);
void releaseAddressRange(GpuVirtualAddress base);
ResolvedAddress resolveAddress(GpuVirtualAddress address);

}  // namespace softgpu
