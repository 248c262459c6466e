#pragma once
// The row form of the a-trous filter program. The filter's taps land on texel centres (the
// pass covers the image texel for texel), so a run of pixels reads its 25 taps from rows of
// the three images converted once per run and split into planes, and shades its pixels a
// vector of lanes at a time. The three weights of a tap are one power of 2 of the sum of
// their exponents, computed lane by lane without branches. Its results differ from the
// per-pixel form's by the rounding of that exponential (within 2e-7 relative) and of the
// reordered sums: written to a half-float target, a pass gives the per-pixel form's texels
// or ones a single half-float step away.

#include <cstdint>
#include <span>

#include "shaders/screen_constants.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"
#include "softgpu/shading/texture_view.h"

namespace shaders {

struct AtrousRowState {
  softgpu::TextureView render;
  softgpu::TextureView normal;
  softgpu::TextureView world;
  FilterConstants constants;
  std::uint64_t draw;  // a number no other draw has, from 1 on
};

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState);
void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba);

// 2^y for each y <= 0 of `y` into `out`, with the exponential the row form uses on the active
// instruction-set path: within 2e-7 relative of std::exp2 down to -125, 2^-125 below.
void exp2OfNonPositive(std::span<const float> y, std::span<float> out);

}  // namespace shaders
