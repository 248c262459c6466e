#pragma once
// The end of the pipeline for one pixel: the depth test against a D32_FLOAT buffer, the blend
// equation, and the store in the target's format. Float targets are not clamped; UNORM
// targets are.

#include <cstddef>

#include "core/types.h"
#include "softgpu/memory/format.h"
#include "softgpu/api/pipeline_state_desc.h"

namespace softgpu {

inline bool depthTestPasses(ComparisonFunc function, float incoming, float stored) {
  switch (function) {
    case ComparisonFunc::NEVER:
      return false;
    case ComparisonFunc::LESS:
      return incoming < stored;
    case ComparisonFunc::EQUAL:
      return incoming == stored;
    case ComparisonFunc::LESS_EQUAL:
      return incoming <= stored;
    case ComparisonFunc::GREATER:
      return incoming > stored;
    case ComparisonFunc::NOT_EQUAL:
      return incoming != stored;
    case ComparisonFunc::GREATER_EQUAL:
      return incoming >= stored;
    case ComparisonFunc::ALWAYS:
      break;
  }
  return true;
}

core::Float4 blendColor(const RenderTargetBlendDesc& blend, core::Float4 source,
                        core::Float4 destination);

// True for the show's blend: colour = source * source alpha + destination * (1 - source
// alpha), alpha = 0, all channels written.
bool isSourceOverWithZeroAlpha(const RenderTargetBlendDesc& blend);

core::Float4 readTargetTexel(Format format, const std::byte* texel);

// A run of `count` texels (at most maxSpan) of one row.
inline constexpr int maxSpan = 64;
// `rgba` holds four floats per texel.
void readTargetSpan(Format format, const std::byte* texels, int count, float* rgba);
// Writes the texels whose `written` flag is set; all of them when `written` is null.
void writeTargetSpan(Format format, const float* rgba, const bool* written, int count,
                     std::uint8_t writeMask, std::byte* texels);
void writeTargetTexel(Format format, core::Float4 value, std::uint8_t writeMask, std::byte* texel);

}  // namespace softgpu
