#pragma once
// The end of the pipeline for one pixel: the depth test against a D32_FLOAT buffer, the blend
// equation, and the store in the target's format. Float targets are not clamped; UNORM
// targets are.

#include <cstddef>

#include "core/types.h"
#include "softgpu/format.h"
#include "softgpu/pipeline_state_desc.h"

namespace softgpu {

bool depthTestPasses(ComparisonFunc function, float incoming, float stored);

core::Float4 blendColor(const RenderTargetBlendDesc& blend, core::Float4 source,
                        core::Float4 destination);

core::Float4 readTargetTexel(Format format, const std::byte* texel);
void writeTargetTexel(Format format, core::Float4 value, std::uint8_t writeMask, std::byte* texel);

}  // namespace softgpu
