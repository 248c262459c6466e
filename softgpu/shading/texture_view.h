#pragma once
// Reading texels of a 2D texture as a program does: a plain view of the texel memory, point
// loads, and filtered sampling through a static sampler.

#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "softgpu/memory/format.h"
#include "softgpu/api/root_signature_desc.h"

namespace softgpu {

// An empty view (no texels) reads as (0, 0, 0, 0), like a null descriptor.
struct TextureView {
  const std::byte* texels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowPitch = 0;
  Format format = Format::UNKNOWN;
};

core::Float4 loadTexel(const TextureView& texture, std::uint32_t x, std::uint32_t y);

// Samples at (u, v), (0, 0) being the top-left corner of the first texel. Point filters take
// the nearest texel; linear and anisotropic filters blend the four nearest (the textures
// have one mip level, so anisotropic filtering of an unscaled image reduces to that).
// Clamped linear sampling of half-float and 8-bit textures takes a path made for the format.
core::Float4 sampleTexture(const TextureView& texture, const StaticSamplerDesc& sampler, float u,
                           float v);

// The same, one texel at a time through the general address modes and formats: the
// reference the format paths are compared with.
core::Float4 sampleTextureReference(const TextureView& texture, const StaticSamplerDesc& sampler,
                                    float u, float v);

}  // namespace softgpu
