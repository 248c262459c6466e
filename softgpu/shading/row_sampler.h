#pragma once
// Filtered sampling of a run of pixels from one texture through one static sampler: the view
// and sampler are taken once (per draw), the texel format is decided once, and each pixel
// reads its four texels without a per-texel format switch. Every value equals what
// sampleTexture gives for the same coordinates.

#include "softgpu/api/root_signature_desc.h"
#include "softgpu/shading/texture_view.h"

namespace softgpu {

class RowSampler {
 public:
  RowSampler() = default;
  // `wideForm` lets half-float textures be sampled eight pixels at a time where the
  // processor can; tests clear it to compare with the one-pixel form.
  RowSampler(const TextureView& texture, const StaticSamplerDesc& sampler, bool wideForm = true);

  // Samples pixel i at (u[i], v[i]) for i < count; rgba receives four floats per pixel.
  void sample(const float* u, const float* v, int count, float* rgba) const {
    run_(texture_, sampler_, u, v, count, rgba);
  }

 private:
  using Run = void (*)(const TextureView& texture, const StaticSamplerDesc& sampler, const float* u,
                       const float* v, int count, float* rgba);

  TextureView texture_;
  StaticSamplerDesc sampler_;
  Run run_ = nullptr;
};

}  // namespace softgpu
