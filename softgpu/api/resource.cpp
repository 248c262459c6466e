/*
 * Holds a resource's bytes and controls how the CPU reaches them. The constructor takes over
 * memory that is already allocated, then gets a GPU address range for a buffer or works out the
 * row pitch for a texture; the destructor gives the range back. map and writeToSubresource check
 * heap and arguments first, so a refused call reports a validation error and changes nothing.
 */
#include "softgpu/api/resource.h"

#include <algorithm>
#include <cstring>

#include "softgpu/memory/address_space.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

ResourceDesc ResourceDesc::buffer(std::uint64_t size, ResourceFlags flags) {
  ResourceDesc desc;
  desc.dimension = ResourceDimension::BUFFER;
  desc.width = size;
  // Direct3D requires this layout for buffers; height, array size and mip count keep their default
  // of 1.
  desc.layout = TextureLayout::ROW_MAJOR;
  desc.flags = flags;
  return desc;
}

ResourceDesc ResourceDesc::texture2D(Format format, std::uint64_t width, std::uint32_t height,
                                     ResourceFlags flags) {
  ResourceDesc desc;
  desc.dimension = ResourceDimension::TEXTURE2D;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.flags = flags;
  return desc;
}

Resource::Resource(const HeapProperties& heap, const ResourceDesc& desc,
                   ResourceStates initialState, std::unique_ptr<std::byte[]> memory,
                   std::size_t size)
    : heap_(heap), desc_(desc), state_(initialState), memory_(std::move(memory)), size_(size) {
  if (isBuffer()) {
    address_ = allocateAddressRange(*this, size_);
  } else {
    // Rows are packed without padding: 100 texels of 4 bytes give a pitch of 400. A buffer's pitch
    // stays 0.
    rowPitch_ = static_cast<std::uint32_t>(desc_.width) * bytesPerElement(desc_.format);
  }
}

Resource::~Resource() {
  // A texture never got a range, so its address is still 0 and there is nothing to release.
  if (address_ != 0) {
    releaseAddressRange(address_);
  }
}

bool Resource::cpuAccessible() const {
  switch (heap_.type) {
    case HeapType::UPLOAD:
    case HeapType::READBACK:
      return true;
    case HeapType::CUSTOM:
      // Any page property but NOT_AVAILABLE gives access, UNKNOWN included.
      return heap_.cpuPageProperty != CpuPageProperty::NOT_AVAILABLE;
    case HeapType::DEFAULT:
      break;
  }
  return false;
}

HResult Resource::map(std::uint32_t subresource, const Range* /*readRange*/, void** data) {
  if (!cpuAccessible()) {
    reportValidationError("Map", name_, "the resource lives in a heap the CPU cannot reach");
    return E_INVALIDARG;
  }
  if (subresource != 0) {
    reportValidationError(
        "Map", name_, "subresource " + std::to_string(subresource) + " does not exist (only 0)");
    return E_INVALIDARG;
  }
  // Maps are counted, so each needs its own unmap. A call with null data counts too, though it
  // hands out no pointer.
  ++mapCount_;
  if (data != nullptr) {
    *data = memory_.get();
  }
  return S_OK;
}

void Resource::unmap(std::uint32_t /*subresource*/, const Range* /*writtenRange*/) {
  if (mapCount_ == 0) {
    reportValidationError("Unmap", name_, "the resource is not mapped");
    return;
  }
  --mapCount_;
}

HResult Resource::writeToSubresource(std::uint32_t subresource, const Box* box, const void* source,
                                     std::uint32_t sourceRowPitch,
                                     std::uint32_t /*sourceDepthPitch*/) {
  if (!cpuAccessible() || isBuffer() || subresource != 0) {
    reportValidationError("WriteToSubresource", name_,
                          "needs subresource 0 of a texture in a CPU-writable heap");
    return E_INVALIDARG;
  }
  const Box whole{0, 0, 0, width(), height(), 1};
  const Box region = box != nullptr ? *box : whole;
  // The right and bottom edges may equal the texture's size, as they are exclusive. An empty box
  // passes and copies nothing.
  if (region.right > width() || region.bottom > height() || region.left > region.right ||
      region.top > region.bottom) {
    reportValidationError("WriteToSubresource", name_, "the box lies outside the texture");
    return E_INVALIDARG;
  }
  const std::size_t texel = bytesPerElement(desc_.format);
  const std::size_t rowBytes = (region.right - region.left) * texel;
  const auto* from = static_cast<const std::byte*>(source);
  for (std::uint32_t y = region.top; y < region.bottom; ++y) {
    // The source starts at the box's corner, not the texture's. For a box from (2, 1) to (5, 3)
    // with 4-byte texels and a pitch of 400, each row copies 12 bytes, and the first goes from
    // source offset 0 to 1 * 400 + 2 * 4 = 408.
    std::byte* to = memory_.get() + std::size_t{y} * rowPitch_ + region.left * texel;
    std::memcpy(to, from + std::size_t{y - region.top} * sourceRowPitch, rowBytes);
  }
  return S_OK;
}

}  // namespace softgpu
