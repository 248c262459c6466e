/*
 * Turns a texture position into a filtered colour, applying a sampler's address modes and filter
 * on the CPU. sampleTexture() picks the path: linear filtering with clamping on both axes goes to
 * a version specialised for half-float or BGRA8 texels, and the rest goes to
 * sampleTextureReference(), which gets its texels through addressTexel() and loadTexel(). The
 * specialised versions hand null textures and positions that are too large or not finite back to
 * the reference. They are meant to give the reference's values, so a change to the arithmetic or
 * its order in one has to be made in all.
 */
#include "softgpu/shading/texture_view.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "softgpu/memory/half.h"
#include "softgpu/processor/isa.h"
#include "softgpu/processor/lanes.h"

namespace softgpu {
namespace {

// Maps a texel coordinate into the texture by the address mode; -1 means "border".
int addressTexel(int coordinate, int size, TextureAddressMode mode) {
  switch (mode) {
    case TextureAddressMode::WRAP: {
      // The remainder takes the sign of the coordinate, so negatives are shifted up: for size 4,
      // -1 gives -1 and then 3. The size must not be zero, here or in MIRROR.
      const int wrapped = coordinate % size;
      return wrapped < 0 ? wrapped + size : wrapped;
    }
    case TextureAddressMode::MIRROR: {
      const int period = 2 * size;
      // One period is the texture followed by its mirror image. For size 4 the period is 8:
      // coordinate 5 folds to 8 - 1 - 5 = 2, and -1 becomes 7 and then 0, so the edge texel
      // appears twice in a row.
      int folded = coordinate % period;
      folded = folded < 0 ? folded + period : folded;
      return folded < size ? folded : period - 1 - folded;
    }
    case TextureAddressMode::MIRROR_ONCE: {
      // Mirrors once around zero, so -1 gives 0 and -3 gives 2; whatever is still beyond the far
      // edge is clamped to the last texel.
      const int folded = coordinate < 0 ? -coordinate - 1 : coordinate;
      return folded < size ? folded : size - 1;
    }
    case TextureAddressMode::BORDER:
      return coordinate < 0 || coordinate >= size ? -1 : coordinate;
    case TextureAddressMode::CLAMP:
      break;
  }
  return coordinate < 0 ? 0 : (coordinate >= size ? size - 1 : coordinate);
}

core::Float4 borderColor(StaticBorderColor color) {
  switch (color) {
    case StaticBorderColor::TRANSPARENT_BLACK:
      return {0, 0, 0, 0};
    case StaticBorderColor::OPAQUE_BLACK:
      return {0, 0, 0, 1};
    case StaticBorderColor::OPAQUE_WHITE:
      break;
  }
  return {1, 1, 1, 1};
}

core::Float4 fetch(const TextureView& texture, const StaticSamplerDesc& sampler, int x, int y) {
  const int ax = addressTexel(x, static_cast<int>(texture.width), sampler.addressU);
  const int ay = addressTexel(y, static_cast<int>(texture.height), sampler.addressV);
  // A negative result comes from BORDER mode alone, and one axis outside is enough for the border
  // colour.
  if (ax < 0 || ay < 0) {
    return borderColor(sampler.borderColor);
  }
  return loadTexel(texture, static_cast<std::uint32_t>(ax), static_cast<std::uint32_t>(ay));
}

core::Float4 mix(core::Float4 a, core::Float4 b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
          a.w + (b.w - a.w) * t};
}

bool isLinear(Filter filter) {
  // Any filter but these two counts as linear. The test has to agree with the one in
  // sampleTextureReference(), or the specialised paths would blend where the reference takes a
  // single texel.
  return filter != Filter::MIN_MAG_MIP_POINT && filter != Filter::MIN_MAG_POINT_MIP_LINEAR;
}

// Every byte's value divided by 255, as loadTexel divides it: a table lookup instead of a
// division per channel.
const std::array<float, 256>& unormValues() {
  // Filled on the first call; the language makes concurrent first calls wait for that one
  // initialisation.
  static const std::array<float, 256> values = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[i] = static_cast<float>(i) / 255.0f;
    }
    return table;
  }();
  return values;
}

// The loads and the filter below work on four channels in one register: the same IEEE
// operations per channel as the scalar reference, without trips through memory.
FloatLanes4 loadBgra8(const std::byte* texel) {
  const std::array<float, 256>& unorm = unormValues();
  const auto channel = [&](int i) { return unorm[static_cast<std::uint8_t>(texel[i])]; };
  // The bytes lie in memory as blue, green, red, alpha, so index 2 comes first to put red in lane
  // 0.
  return FloatLanes4{channel(2), channel(1), channel(0), channel(3)};
}

FloatLanes4 loadHalves(const std::byte* texel) {
  std::uint16_t halves[4];
  std::memcpy(halves, texel, sizeof halves);
  return FloatLanes4{halfToFloat(halves[0]), halfToFloat(halves[1]), halfToFloat(halves[2]),
                     halfToFloat(halves[3])};
}

[[gnu::always_inline]] inline FloatLanes4 mixChannels(FloatLanes4 a, FloatLanes4 b, float t) {
  // Must keep the form used by mix(): a * (1 - t) + b * t would round differently and break the
  // match with the reference.
  return a + (b - a) * t;
}

// The linear filter of sampleTextureReference for clamped addressing, with the texel format
// fixed at compile time: the same arithmetic in the same order, so the same values.
template <class Load>
[[gnu::always_inline]] inline core::Float4 sampleBilinearClamp(const TextureView& texture,
                                                               const StaticSamplerDesc& sampler,
                                                               float u, float v, Load load) {
  const float x = u * static_cast<float>(texture.width);
  const float y = v * static_cast<float>(texture.height);
  constexpr float limit = 16777216.0f;
  // Written as !(x <= limit) so that NaN, for which each comparison is false, also leaves here.
  // The float-to-int casts below would be undefined for NaN or values outside int.
  if (texture.texels == nullptr || !(std::fabs(x) <= limit) || !(std::fabs(y) <= limit)) {
    return sampleTextureReference(texture, sampler, u, v);
  }
  // Texel centres lie at half positions, hence the shift. For width 4 and u = 0.5, x is 2 and fx
  // is 1.5, so texels 1 and 2 are blended with weight 0.5.
  const float fx = x - 0.5f;
  const float fy = y - 0.5f;
  const float x0 = std::floor(fx);
  const float y0 = std::floor(fy);
  const int ix = static_cast<int>(x0);
  const int iy = static_cast<int>(y0);
  const int lastX = static_cast<int>(texture.width) - 1;
  const int lastY = static_cast<int>(texture.height) - 1;
  const std::size_t elementBytes = bytesPerElement(texture.format);
  // Clamping comes before the conversion to size_t, which would turn -1 into a huge offset. At u =
  // 0, ix is -1 and both neighbours clamp to texel 0; at the far edge of width 4, ix + 1 = 4
  // becomes 3.
  const std::size_t left = std::size_t(std::clamp(ix, 0, lastX)) * elementBytes;
  const std::size_t right = std::size_t(std::clamp(ix + 1, 0, lastX)) * elementBytes;
  const std::byte* top = texture.texels + std::size_t(std::clamp(iy, 0, lastY)) * texture.rowPitch;
  const std::byte* bottom =
      texture.texels + std::size_t(std::clamp(iy + 1, 0, lastY)) * texture.rowPitch;
  const FloatLanes4 upper = mixChannels(load(top + left), load(top + right), fx - x0);
  const FloatLanes4 lower = mixChannels(load(bottom + left), load(bottom + right), fx - x0);
  const FloatLanes4 mixed = mixChannels(upper, lower, fy - y0);
  return {mixed[0], mixed[1], mixed[2], mixed[3]};
}

#if defined(__x86_64__)

__attribute__((target("f16c"))) FloatLanes4 loadHalvesF16c(const std::byte* texel) {
  // Loads exactly 8 bytes, one texel, with no alignment needed, so the last texel of the memory is
  // not read past. The caller must know that the processor has F16C.
  return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texel)));
}

// sampleBilinearClamp for half-float texels, with both coordinates in one register: the same
// operations per coordinate (products, offsets, floors, clamps), in the lanes of one register.
__attribute__((target("f16c,avx"))) core::Float4 sampleHalfBilinearClampF16c(
    const TextureView& texture, const StaticSamplerDesc& sampler, float u, float v) {
  // Lane 0 carries x and lane 1 carries y throughout; the other two lanes hold harmless filler.
  const __m128i size =
      _mm_setr_epi32(static_cast<int>(texture.width), static_cast<int>(texture.height), 1, 1);
  const __m128 position = _mm_mul_ps(_mm_setr_ps(u, v, 0.0f, 0.0f), _mm_cvtepi32_ps(size));
  // Clearing the sign bit gives the absolute value. The comparison below is false for NaN, and the
  // mask 3 looks at the x and y lanes only, both of which must pass.
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), position);
  const bool inRange =
      (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(16777216.0f))) & 3) == 3;
  if (texture.texels == nullptr || !inRange) {
    return sampleTextureReference(texture, sampler, u, v);
  }
  const __m128 centred = _mm_sub_ps(position, _mm_set1_ps(0.5f));
  const __m128 floors = _mm_floor_ps(centred);
  const __m128 fractions = _mm_sub_ps(centred, floors);
  // Truncation is exact here because the values are already floored; truncating centred itself
  // would turn -0.5 into 0 instead of -1.
  const __m128i first = _mm_cvttps_epi32(floors);
  const __m128i last = _mm_sub_epi32(size, _mm_set1_epi32(1));
  const __m128i zero = _mm_setzero_si128();
  const __m128i lower = _mm_min_epi32(_mm_max_epi32(first, zero), last);
  const __m128i upper =
      _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(first, _mm_set1_epi32(1)), zero), last);
  // Four 16-bit channels. The size is fixed, so this function may be called for R16G16B16A16_FLOAT
  // alone, which sampleTexture() ensures.
  constexpr std::size_t texelBytes = 8;
  const std::size_t left = std::size_t(_mm_cvtsi128_si32(lower)) * texelBytes;
  const std::size_t right = std::size_t(_mm_cvtsi128_si32(upper)) * texelBytes;
  const std::byte* top =
      texture.texels + std::size_t(_mm_extract_epi32(lower, 1)) * texture.rowPitch;
  const std::byte* bottom =
      texture.texels + std::size_t(_mm_extract_epi32(upper, 1)) * texture.rowPitch;
  const float fx = _mm_cvtss_f32(fractions);
  const FloatLanes4 upperRow =
      mixChannels(loadHalvesF16c(top + left), loadHalvesF16c(top + right), fx);
  const FloatLanes4 lowerRow =
      mixChannels(loadHalvesF16c(bottom + left), loadHalvesF16c(bottom + right), fx);
  // The shuffle moves lane 1, the y fraction, into lane 0, where it can be read as a scalar.
  const FloatLanes4 mixed =
      mixChannels(upperRow, lowerRow, _mm_cvtss_f32(_mm_shuffle_ps(fractions, fractions, 1)));
  return {mixed[0], mixed[1], mixed[2], mixed[3]};
}

#endif

core::Float4 sampleHalfBilinearClamp(const TextureView& texture, const StaticSamplerDesc& sampler,
                                     float u, float v) {
#if defined(__x86_64__)
  // F16C comes with the avx2 path and above.
  static const bool hasF16c = isaAtLeast(Isa::AVX2);
  // The processor is asked once and the answer kept, since sampling runs per pixel. Without F16C
  // the template does the same filter with halfToFloat().
  if (hasF16c) {
    return sampleHalfBilinearClampF16c(texture, sampler, u, v);
  }
#endif
  return sampleBilinearClamp(texture, sampler, u, v, loadHalves);
}

}  // namespace

core::Float4 loadTexel(const TextureView& texture, std::uint32_t x, std::uint32_t y) {
  // A coordinate outside the texture gives a default value instead of touching other memory; the
  // address modes have to be applied before the call.
  if (texture.texels == nullptr || x >= texture.width || y >= texture.height) {
    return {};
  }
  const std::byte* texel = texture.texels + std::size_t{y} * texture.rowPitch +
                           std::size_t{x} * bytesPerElement(texture.format);
  switch (texture.format) {
    case Format::R16G16B16A16_FLOAT: {
      std::uint16_t halves[4];
      std::memcpy(halves, texel, sizeof halves);
      float values[4];
      halvesToFloats(halves, values);
      return {values[0], values[1], values[2], values[3]};
    }
    case Format::B8G8R8A8_UNORM: {
      const auto channel = [&](int i) { return static_cast<float>(texel[i]) / 255.0f; };
      return {channel(2), channel(1), channel(0), channel(3)};
    }
    case Format::R32G32B32A32_FLOAT: {
      core::Float4 value;
      std::memcpy(&value, texel, sizeof value);
      return value;
    }
    case Format::D32_FLOAT: {
      float depth = 0.0f;
      std::memcpy(&depth, texel, sizeof depth);
      // Depth goes to the first channel, with 0, 0 and 1 in the rest.
      return {depth, 0, 0, 1};
    }
    default:
      break;
  }
  return {};
}

core::Float4 sampleTexture(const TextureView& texture, const StaticSamplerDesc& sampler, float u,
                           float v) {
  // Both axes must clamp, because the specialised filters clamp their texel numbers directly and
  // never look at the address modes or the border colour.
  if (sampler.addressU == TextureAddressMode::CLAMP &&
      sampler.addressV == TextureAddressMode::CLAMP && isLinear(sampler.filter)) {
    if (texture.format == Format::R16G16B16A16_FLOAT) {
      return sampleHalfBilinearClamp(texture, sampler, u, v);
    }
    if (texture.format == Format::B8G8R8A8_UNORM) {
      return sampleBilinearClamp(texture, sampler, u, v, loadBgra8);
    }
  }
  return sampleTextureReference(texture, sampler, u, v);
}

core::Float4 sampleTextureReference(const TextureView& texture, const StaticSamplerDesc& sampler,
                                    float u, float v) {
  if (texture.texels == nullptr) {
    return {};
  }
  const float x = u * static_cast<float>(texture.width);
  const float y = v * static_cast<float>(texture.height);
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return {};
  }
  // Far outside the texture only the address mode matters; keep the texel numbers in range.
  constexpr float limit = 16777216.0f;
  if (std::fabs(x) > limit || std::fabs(y) > limit) {
    return sampleTextureReference(texture, sampler, u - std::floor(u), v - std::floor(v));
  }
  if (sampler.filter == Filter::MIN_MAG_MIP_POINT ||
      sampler.filter == Filter::MIN_MAG_POINT_MIP_LINEAR) {
    // No half-texel shift here: the texel that contains the position is taken. For width 4, u = 1
    // gives texel 4, which WRAP maps to 0 and CLAMP to 3.
    return fetch(texture, sampler, static_cast<int>(std::floor(x)),
                 static_cast<int>(std::floor(y)));
  }
  const float fx = x - 0.5f;
  const float fy = y - 0.5f;
  const float x0 = std::floor(fx);
  const float y0 = std::floor(fy);
  const int ix = static_cast<int>(x0);
  const int iy = static_cast<int>(y0);
  // Each neighbour is addressed on its own, so blending works across an edge: with WRAP, width 4
  // and u = 0, texels -1 and 0 become 3 and 0 at weight 0.5. With BORDER, the outside neighbour
  // contributes the border colour.
  const core::Float4 top =
      mix(fetch(texture, sampler, ix, iy), fetch(texture, sampler, ix + 1, iy), fx - x0);
  const core::Float4 bottom =
      mix(fetch(texture, sampler, ix, iy + 1), fetch(texture, sampler, ix + 1, iy + 1), fx - x0);
  return mix(top, bottom, fy - y0);
}

}  // namespace softgpu
