#include "shaders/atrous_filter_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "shaders/row_kernels.h"
#include "softgpu/memory/half.h"

namespace shaders {
namespace {

// Registers as in the per-pixel form.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t normalRegister = 1;
constexpr std::uint32_t worldRegister = 2;

constexpr float largestHalf = 65504.0f;

constexpr std::array<float, 5> kernelRow = {1.0f / 16.0f, 4.0f / 16.0f, 6.0f / 16.0f, 4.0f / 16.0f,
                                            1.0f / 16.0f};

// The three channels of one image along one tap row, from two taps left of the run on.
struct SpanPlanes {
  float* c[3];
};

// The five tap rows of the three images, for runs whose taps span `spanTexels` texels.
struct RunScratch {
  explicit RunScratch(int spanTexels)
      : span(spanTexels), storage(static_cast<std::size_t>(spanTexels) * (3 * 5 * 3 + 4)) {
    float* next = storage.data();
    for (SpanPlanes* image : {render, normal, world}) {
      for (int ty = 0; ty < 5; ++ty) {
        for (float*& plane : image[ty].c) {
          plane = next;
          next += spanTexels;
        }
      }
    }
    texels = next;
  }

  int span;
  std::vector<float> storage;
  SpanPlanes render[5];
  SpanPlanes normal[5];
  SpanPlanes world[5];
  float* texels;  // four floats per texel of one tap row, before they are split
};

// This thread's scratch, grown to the span when it is too small.
RunScratch& scratchFor(int spanTexels) {
  thread_local std::unique_ptr<RunScratch> scratch;
  if (!scratch || scratch->span < spanTexels) {
    scratch = std::make_unique<RunScratch>(spanTexels);
  }
  return *scratch;
}

// exp(x) = 2^n exp(r), n = round(x / ln 2), |r| <= ln 2 / 2; exp(r) by its Taylor series
// with Cephes' coefficients; 2^n built in the exponent bits. Written without branches or
// float comparisons (which keep the compiler from vectorising the loops around it): for a
// non-positive float a larger magnitude has larger bits, so the clamp at -87 compares bits.
__attribute__((always_inline)) inline float expOfNonPositiveInline(float x) {
  union Bits {
    std::uint32_t u;
    float f;
  };
  constexpr float roundingBias = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
  Bits clamped;
  clamped.f = x;
  Bits lowest;
  lowest.f = -87.0f;
  clamped.u = clamped.u > lowest.u ? lowest.u : clamped.u;
  const float n = (clamped.f * 1.44269504088896341f + roundingBias) - roundingBias;
  const float r = (clamped.f - n * 0.693359375f) - n * -2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  p = p * r * r + r + 1.0f;
  Bits scale;
  scale.u = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23;
  Bits result;
  result.f = p * scale.f;
  // At and below the clamp the result is 0 (std::exp gives less than 2e-38 there).
  result.u &= clamped.u == lowest.u ? 0u : ~0u;
  return result.f;
}

int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

// Texels first.. first + count of row y (columns wrapping around the image, as the filter's
// sampler wraps), four floats each.
void readTexels(const softgpu::TextureView& image, int first, int y, int count, float* out) {
  const int width = static_cast<int>(image.width);
  for (int k = 0; k < count;) {
    const int x = wrap(first + k, width);
    const int run = std::min(count - k, width - x);
    const std::byte* row = image.texels + std::size_t{image.rowPitch} * static_cast<std::size_t>(y);
    if (image.format == softgpu::Format::R16G16B16A16_FLOAT) {
      softgpu::halfBytesToFloats(row + static_cast<std::size_t>(x) * 8, out + k * 4,
                                 static_cast<std::size_t>(run) * 4);
    } else {
      for (int i = 0; i < run; ++i) {
        const core::Float4 texel = softgpu::loadTexel(image, static_cast<std::uint32_t>(x + i),
                                                      static_cast<std::uint32_t>(y));
        float* to = out + (k + i) * 4;
        to[0] = texel.x;
        to[1] = texel.y;
        to[2] = texel.z;
        to[3] = texel.w;
      }
    }
    k += run;
  }
}

void fillPlanes(const softgpu::TextureView& image, int first, int y, int count, float* texels,
                SpanPlanes& planes) {
  readTexels(image, first, y, count, texels);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < count; ++k) {
      planes.c[c][k] = texels[k * 4 + c];
    }
  }
}

// Colours as the per-pixel form reads them: not-a-number as black, infinity as the largest
// half float.
void fillColourPlanes(const softgpu::TextureView& image, int first, int y, int count, float* texels,
                      SpanPlanes& planes) {
  readTexels(image, first, y, count, texels);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < count; ++k) {
      const float value = texels[k * 4 + c];
      planes.c[c][k] = std::isnan(value) ? 0.0f : std::min(value, largestHalf);
    }
  }
}

struct RunSums {
  alignas(64) float r[softgpu::maxRowPixels];
  alignas(64) float g[softgpu::maxRowPixels];
  alignas(64) float b[softgpu::maxRowPixels];
  alignas(64) float weight[softgpu::maxRowPixels];
};

struct TapWeights {
  float colour;    // 1 / c_phi
  float normal;    // 1 / (stepwidth^2 n_phi)
  float position;  // 1 / p_phi
};

// The nine channels of the three images at the run's pixels, or at one tap of each pixel.
struct NineChannels {
  const float* channel[9];

  NineChannels(const RunScratch& scratch, int ty, int offset) {
    const SpanPlanes* images[] = {&scratch.render[ty], &scratch.normal[ty], &scratch.world[ty]};
    for (int image = 0; image < 3; ++image) {
      for (int c = 0; c < 3; ++c) {
        channel[image * 3 + c] = images[image]->c[c] + offset;
      }
    }
  }
};

// Adds one tap to the run's sums: pixel i reads the tap's texel i of `tap`.
[[gnu::always_inline]] inline void addTapBody(const NineChannels& centre, const NineChannels& tap,
                                              int count, const TapWeights& scale, float kernel,
                                              RunSums& sums) {
  const float* __restrict cr = centre.channel[0];
  const float* __restrict cg = centre.channel[1];
  const float* __restrict cb = centre.channel[2];
  const float* __restrict nx = centre.channel[3];
  const float* __restrict ny = centre.channel[4];
  const float* __restrict nz = centre.channel[5];
  const float* __restrict px = centre.channel[6];
  const float* __restrict py = centre.channel[7];
  const float* __restrict pz = centre.channel[8];
  const float* __restrict tr = tap.channel[0];
  const float* __restrict tg = tap.channel[1];
  const float* __restrict tb = tap.channel[2];
  const float* __restrict tnx = tap.channel[3];
  const float* __restrict tny = tap.channel[4];
  const float* __restrict tnz = tap.channel[5];
  const float* __restrict tpx = tap.channel[6];
  const float* __restrict tpy = tap.channel[7];
  const float* __restrict tpz = tap.channel[8];
  float* __restrict sumR = sums.r;
  float* __restrict sumG = sums.g;
  float* __restrict sumB = sums.b;
  float* __restrict sumWeight = sums.weight;
  const float colourScale = scale.colour;
  const float normalScale = scale.normal;
  const float positionScale = scale.position;
  for (int i = 0; i < count; ++i) {
    const float dr = cr[i] - tr[i];
    const float dg = cg[i] - tg[i];
    const float db = cb[i] - tb[i];
    const float dnx = nx[i] - tnx[i];
    const float dny = ny[i] - tny[i];
    const float dnz = nz[i] - tnz[i];
    const float dpx = px[i] - tpx[i];
    const float dpy = py[i] - tpy[i];
    const float dpz = pz[i] - tpz[i];
    const float exponent = (dr * dr + dg * dg + db * db) * colourScale +
                           (dnx * dnx + dny * dny + dnz * dnz) * normalScale +
                           (dpx * dpx + dpy * dpy + dpz * dpz) * positionScale;
    const float weight = expOfNonPositiveInline(-exponent) * kernel;
    sumR[i] += tr[i] * weight;
    sumG[i] += tg[i] * weight;
    sumB[i] += tb[i] * weight;
    sumWeight[i] += weight;
  }
}

GLOWROOM_KERNEL_FORMS(addTap,
                      (const NineChannels& centre, const NineChannels& tap, int count,
                       const TapWeights& scale, float kernel, RunSums& sums),
                      (centre, tap, count, scale, kernel, sums))

}  // namespace

float expOfNonPositive(float x) {
  return expOfNonPositiveInline(x);
}

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState) {
  new (drawState)
      AtrousRowState{resources.texture(renderRegister), resources.texture(normalRegister),
                     resources.texture(worldRegister), resources.constants<FilterConstants>(0)};
}

void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba) {
  const auto& state = *static_cast<const AtrousRowState*>(drawState);
  const FilterConstants& cb = state.constants;
  // A step of 0 or less reads every tap at the centre (the per-pixel form would divide the
  // normal term by 0); the fast form takes 1 there.
  const int step = std::max(cb.stepwidth, 1);
  const int width = static_cast<int>(state.render.width);
  const int height = static_cast<int>(state.render.height);
  // The run covers texels x .. x + count - 1 of row y of the images.
  const int x = static_cast<int>(std::floor(row.varyings[0][0] * static_cast<float>(width)));
  const int y = static_cast<int>(std::floor(row.varyings[1][0] * static_cast<float>(height)));
  const int span = row.count + 4 * step;

  RunScratch& scratch = scratchFor(span);
  for (int ty = 0; ty < 5; ++ty) {
    const int tapY = wrap(y + (ty - 2) * step, height);
    fillColourPlanes(state.render, x - 2 * step, tapY, span, scratch.texels, scratch.render[ty]);
    fillPlanes(state.normal, x - 2 * step, tapY, span, scratch.texels, scratch.normal[ty]);
    fillPlanes(state.world, x - 2 * step, tapY, span, scratch.texels, scratch.world[ty]);
  }

  // The centre tap weighs 1 exactly: its three distances are 0.
  const int centre = 2 * step;
  const float centreKernel = kernelRow[2] * kernelRow[2];
  RunSums sums;
  for (int i = 0; i < row.count; ++i) {
    sums.r[i] = scratch.render[2].c[0][centre + i] * centreKernel;
    sums.g[i] = scratch.render[2].c[1][centre + i] * centreKernel;
    sums.b[i] = scratch.render[2].c[2][centre + i] * centreKernel;
    sums.weight[i] = centreKernel;
  }
  const TapWeights scale{1.0f / cb.c_phi, 1.0f / (static_cast<float>(step * step) * cb.n_phi),
                         1.0f / cb.p_phi};
  const NineChannels centreTexels(scratch, 2, centre);
  static const auto addTap = addTapForActiveIsa();
  for (int ty = 0; ty < 5; ++ty) {
    for (int tx = 0; tx < 5; ++tx) {
      if (ty != 2 || tx != 2) {
        addTap(centreTexels, NineChannels(scratch, ty, tx * step), row.count, scale,
               kernelRow[ty] * kernelRow[tx], sums);
      }
    }
  }
  for (int i = 0; i < row.count; ++i) {
    float* out = rgba + i * 4;
    out[0] = sums.r[i] / sums.weight[i];
    out[1] = sums.g[i] / sums.weight[i];
    out[2] = sums.b[i] / sums.weight[i];
    out[3] = 1.0f;
  }
}

static_assert(std::is_trivially_destructible_v<AtrousRowState>);

}  // namespace shaders
