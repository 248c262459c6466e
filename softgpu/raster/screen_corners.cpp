/*
 * Turns clip-space vertices into masks of the planes they lie outside and, for those inside,
 * fixed-point screen points with varyings multiplied by 1 / w. On x86-64 vertices go through in
 * groups of four, and the up to three left over take the one-vertex loop; other processors use
 * that loop throughout. Corner k always pairs with the k-th stride-wide block of varyings. The
 * vector path spells out the arithmetic of the one-vertex helpers by hand, so a change to either
 * has to be matched in the other.
 */
#include "softgpu/raster/screen_corners.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <limits>

#include "softgpu/raster/clipper.h"

namespace softgpu {
namespace {

void toScreenCorner(const VertexOutput& shaded, const Viewport& viewport, bool depthClip,
                    int varyingCount, float* varyings, ScreenCorner& corner) {
  corner.outside = planesOutside(shaded, depthClip);
  ScreenVertex screen;
  // The mask is tested first, so toScreen runs only for a vertex inside every tested plane. When
  // either test fails, the point and the vertex's varyings block keep whatever they held.
  corner.onScreen = corner.outside == 0 && toScreen(shaded, viewport, screen);
  if (corner.onScreen) {
    corner.point = screenPoint(screen, varyingCount, varyings);
  }
}

#if defined(__x86_64__)

// roundHalfAway of four values below 2^31 in magnitude (lanes beyond are not read).
__m128i roundHalfAway4(__m128 value) {
  const __m128i whole = _mm_cvttps_epi32(value);
  const __m128 fraction = _mm_sub_ps(value, _mm_cvtepi32_ps(whole));
  // All ones (-1) where the fraction reaches a half either way.
  const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
  const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f)));
  // A mask lane is -1 where it holds, so subtracting up adds one and adding down takes one away.
  // 2.5 truncates to 2 with fraction 0.5 and gives 3; -2.5 gives -2, then -3.
  return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
}

// Bit `bit` in the lanes where the mask is set.
__m128i planeBit(__m128 outside, int bit) {
  return _mm_and_si128(_mm_castps_si128(outside), _mm_set1_epi32(1 << bit));
}

#endif

}  // namespace

void toScreenCornersOneByOne(const VertexOutput* shaded, std::size_t count,
                             const Viewport& viewport, bool depthClip, int varyingCount,
                             float* varyings, ScreenCorner* corners) {
  const auto stride = static_cast<std::size_t>(varyingStride(varyingCount));
  for (std::size_t k = 0; k < count; ++k) {
    toScreenCorner(shaded[k], viewport, depthClip, varyingCount, varyings + k * stride, corners[k]);
  }
}

#if defined(__x86_64__)

void toScreenCorners(const VertexOutput* shaded, std::size_t count, const Viewport& viewport,
                     bool depthClip, int varyingCount, float* varyings, ScreenCorner* corners) {
  const auto stride = static_cast<std::size_t>(varyingStride(varyingCount));
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(1 << 20);  // toScreen's positionLimit
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 scale = _mm_set1_ps(1 << subpixelBits);
  const __m128 left = _mm_set1_ps(viewport.topLeftX);
  const __m128 top = _mm_set1_ps(viewport.topLeftY);
  const __m128 width = _mm_set1_ps(viewport.width);
  const __m128 height = _mm_set1_ps(viewport.height);
  const __m128 minDepth = _mm_set1_ps(viewport.minDepth);
  const __m128 depthRange = _mm_set1_ps(viewport.maxDepth - viewport.minDepth);
  std::size_t k = 0;
  // Comparing k + 4 with count avoids count - 4, which would wrap round for fewer than four
  // vertices.
  for (; k + 4 <= count; k += 4) {
    // Each load takes a whole position, relying on its four floats lying side by side; only after
    // the transpose does x hold four x values, and likewise the others.
    __m128 x = _mm_loadu_ps(&shaded[k].position.x);
    __m128 y = _mm_loadu_ps(&shaded[k + 1].position.x);
    __m128 z = _mm_loadu_ps(&shaded[k + 2].position.x);
    __m128 w = _mm_loadu_ps(&shaded[k + 3].position.x);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    // planesOutside
    __m128i outside =
        _mm_or_si128(_mm_or_si128(planeBit(_mm_cmpnge_ps(_mm_add_ps(w, x), zero), 0),
                                  planeBit(_mm_cmpnge_ps(_mm_sub_ps(w, x), zero), 1)),
                     _mm_or_si128(planeBit(_mm_cmpnge_ps(_mm_add_ps(w, y), zero), 2),
                                  planeBit(_mm_cmpnge_ps(_mm_sub_ps(w, y), zero), 3)));
    // Not-greater-or-equal also holds for NaN, so a NaN coordinate counts as outside. Without
    // depthClip bits 4 and 5 stay clear and depth rejects nothing here.
    if (depthClip) {
      outside =
          _mm_or_si128(outside, _mm_or_si128(planeBit(_mm_cmpnge_ps(z, zero), 4),
                                             planeBit(_mm_cmpnge_ps(_mm_sub_ps(w, z), zero), 5)));
    }
    // toScreen
    const __m128 inverseW = _mm_div_ps(one, w);
    const __m128 ndcX = _mm_mul_ps(x, inverseW);
    const __m128 ndcY = _mm_mul_ps(y, inverseW);
    const __m128 ndcZ = _mm_mul_ps(z, inverseW);
    const __m128 screenX =
        _mm_add_ps(left, _mm_mul_ps(_mm_mul_ps(_mm_add_ps(ndcX, one), half), width));
    // Subtracting from one flips y, as rows count downwards: ndcY 1 lands on top and -1 on top +
    // height.
    const __m128 screenY =
        _mm_add_ps(top, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, ndcY), half), height));
    // A vertex with x, y, z and w all zero passes the plane tests, but its 1 / w is infinite and
    // its ndc values are NaN. Less-than fails for both, so this mask drops it without a branch
    // before the division. The limit also bounds what the rounding below has to convert.
    const __m128 finite =
        _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(screenX, magnitude), limit),
                              _mm_cmplt_ps(_mm_and_ps(screenY, magnitude), limit)),
                   _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(inverseW, magnitude), infinity),
                              _mm_cmplt_ps(_mm_and_ps(ndcZ, magnitude), infinity)));
    alignas(16) std::int32_t outsideLanes[4];
    alignas(16) std::int32_t finiteLanes[4];
    alignas(16) std::int32_t pointX[4];
    alignas(16) std::int32_t pointY[4];
    alignas(16) float depth[4];
    alignas(16) float inverse[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(outsideLanes), outside);
    _mm_store_si128(reinterpret_cast<__m128i*>(finiteLanes), _mm_castps_si128(finite));
    // Lanes that fail the test above hold values nothing reads.
    _mm_store_si128(reinterpret_cast<__m128i*>(pointX), roundHalfAway4(_mm_mul_ps(screenX, scale)));
    _mm_store_si128(reinterpret_cast<__m128i*>(pointY), roundHalfAway4(_mm_mul_ps(screenY, scale)));
    _mm_store_ps(depth, _mm_add_ps(minDepth, _mm_mul_ps(ndcZ, depthRange)));
    _mm_store_ps(inverse, inverseW);
    for (int lane = 0; lane < 4; ++lane) {
      ScreenCorner& corner = corners[k + static_cast<std::size_t>(lane)];
      // Only bits 0 to 5 can be set, so the narrowing loses nothing.
      corner.outside = static_cast<std::uint8_t>(outsideLanes[lane]);
      corner.onScreen = corner.outside == 0 && finiteLanes[lane] != 0;
      if (!corner.onScreen) {
        continue;
      }
      const VertexOutput& source = shaded[k + static_cast<std::size_t>(lane)];
      float* own = varyings + (k + static_cast<std::size_t>(lane)) * stride;
      for (std::size_t v = 0; v < stride; ++v) {
        // Any slots between varyingCount and the stride are filled with zero rather than read from
        // the source.
        own[v] = static_cast<int>(v) < varyingCount ? source.varyings[v] * inverse[lane] : 0.0f;
      }
      corner.point = {pointX[lane], pointY[lane], depth[lane], inverse[lane], own};
    }
  }
  // With ten vertices k is 8 here and the last two are done singly; with a multiple of four the
  // count is zero and nothing happens.
  toScreenCornersOneByOne(shaded + k, count - k, viewport, depthClip, varyingCount,
                          varyings + k * stride, corners + k);
}

#else

// Elsewhere the one-vertex forms serve.
void toScreenCorners(const VertexOutput* shaded, std::size_t count, const Viewport& viewport,
                     bool depthClip, int varyingCount, float* varyings, ScreenCorner* corners) {
  toScreenCornersOneByOne(shaded, count, viewport, depthClip, varyingCount, varyings, corners);
}

#endif

}  // namespace softgpu
