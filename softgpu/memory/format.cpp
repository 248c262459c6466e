/*
 * Two switches turn a texel format into its size in bytes and its printable name; both list each
 * enumerator without a default label.
 */
#include "softgpu/memory/format.h"

namespace softgpu {

std::uint32_t bytesPerElement(Format format) {
  switch (format) {
    case Format::R32G32B32A32_FLOAT:
      return 16;
    case Format::R32G32B32_FLOAT:
      return 12;
    case Format::R16G16B16A16_FLOAT:
    case Format::R32G32_FLOAT:
      return 8;
    case Format::D32_FLOAT:
    case Format::R32_UINT:
    case Format::B8G8R8A8_UNORM:
      return 4;
    case Format::UNKNOWN:
      break;
  }
  // UNKNOWN and any number cast to Format without an enumerator end here, so a caller must check
  // for 0 before dividing by the size.
  return 0;
}

std::string_view formatName(Format format) {
  switch (format) {
    case Format::R32G32B32A32_FLOAT:
      return "R32G32B32A32_FLOAT";
    case Format::R32G32B32_FLOAT:
      return "R32G32B32_FLOAT";
    case Format::R16G16B16A16_FLOAT:
      return "R16G16B16A16_FLOAT";
    case Format::R32G32_FLOAT:
      return "R32G32_FLOAT";
    case Format::D32_FLOAT:
      return "D32_FLOAT";
    case Format::R32_UINT:
      return "R32_UINT";
    case Format::B8G8R8A8_UNORM:
      return "B8G8R8A8_UNORM";
    case Format::UNKNOWN:
      break;
  }
  return "UNKNOWN";
}

}  // namespace softgpu
