#pragma once
// Texel and vertex-element formats, with the numbers Direct3D gives them.

#include <cstdint>
#include <string_view>

namespace softgpu {

enum class Format : std::uint32_t {
  UNKNOWN = 0,
  R32G32B32A32_FLOAT = 2,
  R32G32B32_FLOAT = 6,
  R16G16B16A16_FLOAT = 10,
  R32G32_FLOAT = 16,
  D32_FLOAT = 40,
  R32_UINT = 42,
  B8G8R8A8_UNORM = 87,
};

// Bytes one texel or element of the format takes; 0 for UNKNOWN.
std::uint32_t bytesPerElement(Format format);

std::string_view formatName(Format format);

}  // namespace softgpu
