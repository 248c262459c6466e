/*
 * Samples runs of pixels from one texture, choosing the loop once instead of once per texel. The
 * RowSampler constructor looks at the filter, size, format and processor and stores a function
 * pointer, which sample() then calls for each run. The bilinear loops handle pixels whose four
 * texels lie inside the texture and hand the rest to sampleEach, which calls sampleTexture.
 * Because both routes can occur within one run, their arithmetic must stay in step, or
 * neighbouring pixels would differ at the boundary between them.
 */
#include "softgpu/shading/row_sampler.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "softgpu/processor/isa.h"
#include "softgpu/processor/lanes.h"

namespace softgpu {
namespace {

// Any pixel off the fast path: sampleTexture itself.
void sampleEach(const TextureView& texture, const StaticSamplerDesc& sampler, const float* u,
                const float* v, int count, float* rgba) {
  for (int i = 0; i < count; ++i) {
    const core::Float4 c = sampleTexture(texture, sampler, u[i], v[i]);
    std::memcpy(rgba + i * 4, &c, sizeof c);
  }
}

// One texel as (r, g, b, a), as loadTexel converts it.
#if defined(__x86_64__)
struct HalfTexels {
  // Reads exactly the eight bytes of one texel and widens its four halves to floats.
  [[gnu::target("f16c")]] static FloatLanes4 load(const std::byte* texel) {
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texel)));
  }
};
#endif

struct FloatTexels {
  static FloatLanes4 load(const std::byte* texel) {
    FloatLanes4 values;
    // memcpy puts no alignment demand on the texel address.
    std::memcpy(&values, texel, sizeof values);
    return values;
  }
};

struct UnormBgraTexels {
  static FloatLanes4 load(const std::byte* texel) {
    // The bytes lie in the order blue, green, red, alpha, so channels 2 and 0 trade places to give
    // red first. A byte of 255 becomes 1.0 and 0 becomes 0.0.
    const auto channel = [&](int i) { return static_cast<float>(std::to_integer<int>(texel[i])); };
    return FloatLanes4{channel(2), channel(1), channel(0), channel(3)} / 255.0f;
  }
};

// a + (b - a) * t in every channel, as sampleTexture mixes.
inline FloatLanes4 mix(FloatLanes4 a, FloatLanes4 b, float t) {
  return a + (b - a) * t;
}

// Bilinear filtering with the arithmetic of sampleTexture. A pixel whose four texels lie
// inside the texture needs no address mode (every mode maps those texels to themselves);
// the others, and non-finite or huge coordinates, go through sampleTexture.
template <class Texels>
[[gnu::always_inline]] inline void sampleBilinear(const TextureView& texture,
                                                  const StaticSamplerDesc& sampler, const float* u,
                                                  const float* v, int count, float* rgba) {
  // Within this bound the conversion to int below is in range; converting a larger float or a NaN
  // would be undefined behaviour.
  constexpr float limit = 16777216.0f;
  const float width = static_cast<float>(texture.width);
  const float height = static_cast<float>(texture.height);
  // Index of the last column. A left texel must lie before it, so that its right neighbour still
  // exists.
  const int lastX = static_cast<int>(texture.width) - 1;
  const int lastY = static_cast<int>(texture.height) - 1;
  const std::size_t texelSize = bytesPerElement(texture.format);
  for (int i = 0; i < count; ++i) {
    const float x = u[i] * width;
    const float y = v[i] * height;
    if (!(std::fabs(x) <= limit && std::fabs(y) <= limit)) {  // also NaN
      sampleEach(texture, sampler, u + i, v + i, 1, rgba + i * 4);
      continue;
    }
    // Texel centres sit at half positions, so the shift makes whole numbers fall on centres. With
    // width 4 and u = 0.5, x is 2 and fx is 1.5: texels 1 and 2 are mixed with weight 0.5.
    const float fx = x - 0.5f;
    const float fy = y - 0.5f;
    // floor, not a plain cast: with width 4 and u = 0.1, fx is -0.1, which a cast would turn into
    // column 0 and so pass as inside. floor gives -1, and the pixel takes the slow path.
    const float x0 = std::floor(fx);
    const float y0 = std::floor(fy);
    const int ix = static_cast<int>(x0);
    const int iy = static_cast<int>(y0);
    // With width 4, lastX is 3. At u = 0.9, fx is 3.1 and ix is 3, whose right neighbour would be
    // column 4, so the address mode has to decide.
    if (ix < 0 || iy < 0 || ix >= lastX || iy >= lastY) {
      sampleEach(texture, sampler, u + i, v + i, 1, rgba + i * 4);
      continue;
    }
    const std::byte* top = texture.texels + static_cast<std::size_t>(iy) * texture.rowPitch +
                           static_cast<std::size_t>(ix) * texelSize;
    // The row below exists because iy < lastY was checked above.
    const std::byte* bottom = top + texture.rowPitch;
    const float tx = fx - x0;
    const FloatLanes4 upper = mix(Texels::load(top), Texels::load(top + texelSize), tx);
    const FloatLanes4 lower = mix(Texels::load(bottom), Texels::load(bottom + texelSize), tx);
    const FloatLanes4 mixed = mix(upper, lower, fy - y0);
    std::memcpy(rgba + i * 4, &mixed, sizeof mixed);
  }
}

#if defined(__x86_64__)

// Carries the f16c target for the loop, which is always inlined into it together with
// HalfTexels::load.
[[gnu::target("f16c")]] void sampleHalfBilinear(const TextureView& texture,
                                                const StaticSamplerDesc& sampler, const float* u,
                                                const float* v, int count, float* rgba) {
  sampleBilinear<HalfTexels>(texture, sampler, u, v, count, rgba);
}

// Eight pixels at a time: their texel positions and weights side by side, then each pixel's
// two texel pairs read and converted a pair at a time. The arithmetic is that of
// sampleBilinear lane by lane; a group with any pixel off the fast path goes through it.
[[gnu::target("avx2,f16c")]] void sampleHalfBilinearWide(const TextureView& texture,
                                                         const StaticSamplerDesc& sampler,
                                                         const float* u, const float* v, int count,
                                                         float* rgba) {
  constexpr int lanes = 8;
  const __m256 width = _mm256_set1_ps(static_cast<float>(texture.width));
  const __m256 height = _mm256_set1_ps(static_cast<float>(texture.height));
  const __m256 limit = _mm256_set1_ps(16777216.0f);
  // Clears the sign bit, which gives the absolute value.
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i lastX = _mm256_set1_epi32(static_cast<int>(texture.width) - 1);
  const __m256i lastY = _mm256_set1_epi32(static_cast<int>(texture.height) - 1);
  // AVX2 has a signed greater-than for integers but no greater-or-equal, so ix >= 0 is written as
  // ix > -1.
  const __m256i minusOne = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(u + i), width);
    const __m256 y = _mm256_mul_ps(_mm256_loadu_ps(v + i), height);
    // |x| <= limit and |y| <= limit, false for NaN.
    const __m256 finite =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), limit, _CMP_LE_OQ),
                      _mm256_cmp_ps(_mm256_and_ps(y, magnitude), limit, _CMP_LE_OQ));
    const __m256 fx = _mm256_sub_ps(x, half);
    const __m256 fy = _mm256_sub_ps(y, half);
    const __m256 x0 = _mm256_floor_ps(fx);
    const __m256 y0 = _mm256_floor_ps(fy);
    // Converting before the range test is allowed here, unlike in the scalar loop: the instruction
    // returns a defined value for NaN or overflow, and `finite` rules those lanes out.
    const __m256i ix = _mm256_cvttps_epi32(x0);
    const __m256i iy = _mm256_cvttps_epi32(y0);
    // 0 <= ix < lastX and 0 <= iy < lastY.
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(lastX, ix)),
        _mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(lastY, iy)));
    // Each passing lane is all ones, so its sign bit lands in the mask; 0xff means all eight
    // pixels qualify.
    const int usable = _mm256_movemask_ps(_mm256_and_ps(finite, _mm256_castsi256_ps(inside)));
    if (usable != 0xff) {
      // sampleBilinear decides again for each pixel, so one pixel at the edge does not send the
      // other seven to sampleTexture.
      sampleBilinear<HalfTexels>(texture, sampler, u + i, v + i, lanes, rgba + i * 4);
      continue;
    }
    alignas(32) int columns[lanes];
    alignas(32) int rows[lanes];
    alignas(32) float txs[lanes];
    alignas(32) float tys[lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), ix);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows), iy);
    _mm256_store_ps(txs, _mm256_sub_ps(fx, x0));
    _mm256_store_ps(tys, _mm256_sub_ps(fy, y0));
    for (int k = 0; k < lanes; ++k) {
      // Eight bytes per texel, four halves of two bytes, so the 16-byte loads below take in a
      // texel and its right neighbour.
      const std::byte* top = texture.texels + static_cast<std::size_t>(rows[k]) * texture.rowPitch +
                             static_cast<std::size_t>(columns[k]) * 8;
      const std::byte* bottom = top + texture.rowPitch;
      // Left and right texel of a row in one read: four halves each.
      const __m256 upperPair =
          _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)));
      const __m256 lowerPair =
          _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)));
      // The low half holds the left texel and the high half the right one.
      const FloatLanes4 upper =
          mix(_mm256_castps256_ps128(upperPair), _mm256_extractf128_ps(upperPair, 1), txs[k]);
      const FloatLanes4 lower =
          mix(_mm256_castps256_ps128(lowerPair), _mm256_extractf128_ps(lowerPair, 1), txs[k]);
      _mm_storeu_ps(rgba + (i + k) * 4, mix(upper, lower, tys[k]));
    }
  }
  // The remaining zero to seven pixels. With count 19, groups start at 0 and 8, and this call does
  // the last 3 from i = 16.
  sampleBilinear<HalfTexels>(texture, sampler, u + i, v + i, count - i, rgba + i * 4);
}

#endif

void sampleFloatBilinear(const TextureView& texture, const StaticSamplerDesc& sampler,
                         const float* u, const float* v, int count, float* rgba) {
  sampleBilinear<FloatTexels>(texture, sampler, u, v, count, rgba);
}

void sampleUnormBilinear(const TextureView& texture, const StaticSamplerDesc& sampler,
                         const float* u, const float* v, int count, float* rgba) {
  sampleBilinear<UnormBgraTexels>(texture, sampler, u, v, count, rgba);
}

// Only minification and magnification matter here: a filter that is linear between mips alone
// still counts as point.
bool pointFilter(Filter filter) {
  return filter == Filter::MIN_MAG_MIP_POINT || filter == Filter::MIN_MAG_POINT_MIP_LINEAR;
}

}  // namespace

// run_ starts as sampleEach, which fits every case, and is replaced only where a faster loop
// applies. The view is copied but its texels are not, so they must stay readable while the sampler
// is in use.
RowSampler::RowSampler(const TextureView& texture, const StaticSamplerDesc& sampler,
                       [[maybe_unused]] bool wideForm)
    : texture_(texture), sampler_(sampler), run_(sampleEach) {
  // Below two texels in either direction no pixel could have all four texels inside, and without
  // texels there is nothing for the fast loops to read.
  if (texture.texels == nullptr || texture.width < 2 || texture.height < 2 ||
      pointFilter(sampler.filter)) {
    return;
  }
  switch (texture.format) {
    case Format::R16G16B16A16_FLOAT:
#if defined(__x86_64__)
      // loadTexel converts halves with the same instruction on the avx2 path and above.
      if (isaAtLeast(Isa::AVX2)) {
        run_ = wideForm ? sampleHalfBilinearWide : sampleHalfBilinear;
      }
#endif
      break;
    case Format::R32G32B32A32_FLOAT:
      run_ = sampleFloatBilinear;
      break;
    case Format::B8G8R8A8_UNORM:
      run_ = sampleUnormBilinear;
      break;
    default:
      break;
  }
}

}  // namespace softgpu
