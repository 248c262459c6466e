/*
 * Hands out address ranges from a counter that only moves forward and finds the buffer behind an
 * address in an ordered map; one mutex guards both.
 */
#include "softgpu/memory/address_space.h"

#include <map>
#include <mutex>

namespace softgpu {
namespace {

// Ranges start on 64 KiB boundaries, as Direct3D places committed buffers.
constexpr std::uint64_t rangeAlignment = 64 * 1024;
// Starting above zero means that address 0, the default of an unset view, resolves to nothing.
constexpr GpuVirtualAddress firstAddress = 0x100000000ull;

struct AddressRange {
  Resource* resource;
  std::uint64_t size;
};

struct AddressSpace {
  std::mutex mutex;
  std::map<GpuVirtualAddress, AddressRange> ranges;
  GpuVirtualAddress next = firstAddress;
};

AddressSpace& addressSpace() {
  static AddressSpace space;
  return space;
}

}  // namespace

GpuVirtualAddress allocateAddressRange(Resource& resource, std::uint64_t size) {
  AddressSpace& space = addressSpace();
  const std::lock_guard lock(space.mutex);
  const GpuVirtualAddress base = space.next;
  // Sizes 1 and 65536 reserve 65536 bytes, 65537 reserves 131072. A size of zero still advances by
  // one step, so that bases stay distinct.
  const std::uint64_t reserved = (size + rangeAlignment - 1) / rangeAlignment * rangeAlignment;
  space.next += reserved > 0 ? reserved : rangeAlignment;
  space.ranges.emplace(base, AddressRange{&resource, size});
  return base;
}

void releaseAddressRange(GpuVirtualAddress base) {
  AddressSpace& space = addressSpace();
  const std::lock_guard lock(space.mutex);
  space.ranges.erase(base);
}

ResolvedAddress resolveAddress(GpuVirtualAddress address) {
  AddressSpace& space = addressSpace();
  const std::lock_guard lock(space.mutex);
  auto next = space.ranges.upper_bound(address);
  if (next == space.ranges.begin()) {
    return {};
  }
  // The last range starting at or below the address is the only candidate; its unrounded size
  // keeps the padding unresolved.
  const auto& [base, range] = *std::prev(next);
  if (address - base >= range.size) {
    return {};
  }
  return {range.resource, address - base};
}

}  // namespace softgpu
