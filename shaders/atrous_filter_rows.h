#pragma once
// The row form of the a-trous filter program. Its taps land on texel centres (the pass covers
// the image texel for texel), and neighbouring pixels share most of their taps and the
// weights of their pairs, so the draw's preparation filters the whole image at once
// (atrous_filter_image.h) and each run reads its pixels' results. Those differ from the
// per-pixel form's by the rounding of the exponential (within 2e-7 relative) and of the
// reordered sums: written to a half-float target, a pass gives the per-pixel form's texels
// or ones a single half-float step away.

#include <span>

#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {

class AtrousImage;

struct AtrousRowState {
  AtrousImage* image;  // taken by prepareAtrousRows, given back by releaseAtrousRows
};

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState);
void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba);
void releaseAtrousRows(void* drawState);

// 2^y for each y <= 0 of `y` into `out`, with the exponential the row form uses on the active
// instruction-set path: within 2e-7 relative of std::exp2 down to -64, 2^-64 below.
void exp2OfNonPositive(std::span<const float> y, std::span<float> out);

}  // namespace shaders
