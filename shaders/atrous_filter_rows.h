#pragma once
// The row form of the a-trous filter program. The filter's taps land on texel centres (the
// pass covers the image texel for texel), so a run of pixels reads its 25 taps from rows of
// the three images converted once per run, and the three weights of a tap are one
// exponential of the sum of their exponents. Its results differ from the per-pixel form's
// by the rounding of that exponential and of the reordered sums, far below a step of the
// 8-bit picture (the tests hold the shown pictures to one step).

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
};

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState);
void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba);

// exp(x) for x <= 0 without branches, so that loops over it vectorise: within 2e-7
// relative of std::exp down to -87, 0 below (where std::exp is below 2e-38).
float expOfNonPositive(float x);

}  // namespace shaders
