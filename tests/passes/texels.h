#pragma once
// Reading and writing the texels of targets and back buffers, and comparing colours.

#include <functional>
#include <iosfwd>

#include "core/types.h"
#include "gpu/texture.h"
#include "softgpu/api/resource.h"

namespace passes_test {

// The texel at column x, row y (row 0 at the top), as the device stores it.
core::Float4 readTexel(const softgpu::Resource& texture, int x, int y);

// The texel a full-screen program computes at uv, (0, 0) lower left and (1, 1) upper right.
core::Float4 texelAtUv(const softgpu::Resource& texture, float u, float v);

// Writes every texel of a 16-bit float target from colourAt(x, y), row 0 at the top.
void fillTarget(const gpu::RenderTexture& target,
                const std::function<core::Float4(int x, int y)>& colourAt);

// Equal in all four channels within tolerance, relative to magnitudes above 1.
bool nearlyEqual(const core::Float4& a, const core::Float4& b, float tolerance = 2e-3f);
// Equal in red, green and blue only: the alpha a draw leaves is always 0.
bool nearlyEqualRgb(const core::Float4& a, const core::Float4& b, float tolerance = 2e-3f);

}  // namespace passes_test

namespace core {
std::ostream& operator<<(std::ostream& out, const Float4& c);
}  // namespace core
