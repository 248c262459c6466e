#include "shaders/atrous_planes.h"

#include "shaders/lane_vectors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace shaders::atrous {

// Fills the `margin` values before and after `width` values of a plane (from `at` on) with
// the values they stand for, wrapping around the plane's width.
void fillMargins(float* at, int width, int margin) {
  if (margin <= width) {
    // Runs of a few floats: a loop of their own, not a call.
    const float* __restrict last = at + width - margin;
    float* __restrict before = at - margin;
    for (int x = 0; x < margin; ++x) {
      before[x] = last[x];
    }
    const float* __restrict firstValues = at;
    float* __restrict after = at + width;
    for (int x = 0; x < margin; ++x) {
      after[x] = firstValues[x];
    }
    return;
  }
  for (int x = -margin; x < 0; ++x) {
    at[x] = at[wrap(x, width)];
  }
  for (int x = width; x < width + margin; ++x) {
    at[x] = at[wrap(x, width)];
  }
}

#if defined(__x86_64__)
// Splits `count` half-float texels (a multiple of 16) into three planes of floats, alpha left
// out: four conversions give 16 texels of four channels, and shuffles gather each channel's 16
// values. Only the conversion is an intrinsic (its zero-masking form with every lane set: the
// plain one starts from an undefined register, which GCC 12 warns of as uninitialised).
[[gnu::target("avx512f")]] void splitHalfTexelsAvx512(const std::byte* texels, int count,
                                                      ImageReading reading,
                                                      float* const planes[3]) {
  using V = Floats<16>;
  using Half = float __attribute__((vector_size(8 * sizeof(float))));
  const V largest = V{} + largestHalf;
  for (int k = 0; k < count; k += 16) {
    const auto* at = reinterpret_cast<const __m256i*>(texels + static_cast<std::size_t>(k) * 8);
    const V t0 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at));
    const V t1 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 1));
    const V t2 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 2));
    const V t3 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 3));
    const V channels[3] = {
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 0, 4, 8, 12, 16, 20, 24, 28)),
                                Half(__builtin_shufflevector(t2, t3, 0, 4, 8, 12, 16, 20, 24, 28)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 1, 5, 9, 13, 17, 21, 25, 29)),
                                Half(__builtin_shufflevector(t2, t3, 1, 5, 9, 13, 17, 21, 25, 29)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 2, 6, 10, 14, 18, 22, 26, 30)),
                                Half(__builtin_shufflevector(t2, t3, 2, 6, 10, 14, 18, 22, 26, 30)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
    for (int c = 0; c < 3; ++c) {
      V plane = channels[c];
      if (reading.shown) {
        // plane != plane only for not-a-number, for which plane < largest is false too.
        plane = plane != plane ? V{} : (plane < largest ? plane : largest);
      }
      storeLanes<16>(plane * reading.scale, planes[c] + k);
    }
  }
}
#endif

}  // namespace shaders::atrous
