#include "softgpu/raster/tile_rasterizer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "softgpu/api/resource.h"
#include "softgpu/processor/isa.h"
#include "softgpu/processor/lanes.h"
#include "softgpu/processor/tuning.h"
#include "softgpu/raster/output_merger.h"

namespace softgpu {
namespace {

constexpr std::int64_t subpixelScale = 1 << subpixelBits;
constexpr std::int64_t subpixelHalf = subpixelScale / 2;
using tuning::longRun;

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) {
  return -floorDiv(-n, d);
}

// Narrows [first, last] to the pixels of the row whose centres (at subpixel row sy) lie inside
// the triangle, solving each edge's inequality exactly in integers.
void coveredSpan(const SetupTriangle& t, std::int64_t sy, int& first, int& last) {
  std::int64_t lowest = first;
  std::int64_t highest = last;
  const std::int64_t firstX = lowest * subpixelScale + subpixelHalf;
  const std::int64_t lastX = highest * subpixelScale + subpixelHalf;
  for (int i = 0; i < 3; ++i) {
    // Inside when a * X + r > 0 for the subpixel column X = x * scale + half. An edge that
    // holds at both ends of the run holds all along it, and needs no division.
    const std::int64_t a = t.a[i];
    const std::int64_t r = std::int64_t{t.b[i]} * sy + t.c[i] + t.bias[i];
    const bool firstInside = a * firstX + r > 0;
    const bool lastInside = a * lastX + r > 0;
    if (firstInside && lastInside) {
      continue;
    }
    if (!firstInside && !lastInside) {
      highest = lowest - 1;
      break;
    }
    if (a > 0) {
      const std::int64_t minX = floorDiv(-r, a) + 1;
      lowest = std::max(lowest, ceilDiv(minX - subpixelHalf, subpixelScale));
    } else if (a < 0) {
      const std::int64_t maxX = ceilDiv(r, -a) - 1;
      highest = std::min(highest, floorDiv(maxX - subpixelHalf, subpixelScale));
    } else if (r <= 0) {
      highest = lowest - 1;
    }
  }
  first = static_cast<int>(lowest);
  last = static_cast<int>(std::max(highest, lowest - 1));
}

// coveredSpan by testing each pixel centre of a narrow run: the edge values step by a * scale
// from the first centre, exact integers as there, so the very same pixels without a division.
using tuning::narrowRun;

void coveredSpanByStepping(const SetupTriangle& t, std::int64_t sy, int& first, int& last) {
  const std::int64_t firstX = std::int64_t{first} * subpixelScale + subpixelHalf;
  std::int64_t e[3];
  std::int64_t step[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = std::int64_t{t.a[i]} * firstX + std::int64_t{t.b[i]} * sy + t.c[i] + t.bias[i];
    step[i] = std::int64_t{t.a[i]} * subpixelScale;
  }
  int lowest = last + 1;
  int highest = first - 1;
  for (int x = first; x <= last; ++x) {
    if (e[0] > 0 && e[1] > 0 && e[2] > 0) {
      lowest = std::min(lowest, x);
      highest = x;
    }
    for (int i = 0; i < 3; ++i) {
      e[i] += step[i];
    }
  }
  first = lowest;
  last = highest;
}

// The barycentric weights at the run's first pixel centre (sx, sy) and their step from one
// pixel to the next.
struct RowWeights {
  float start[3];
  float step[3];
};

RowWeights weightsAt(const SetupTriangle& t, std::int64_t sx, std::int64_t sy) {
  RowWeights weights;
  for (int i = 0; i < 3; ++i) {
    weights.start[i] =
        static_cast<float>(std::int64_t{t.a[i]} * sx + std::int64_t{t.b[i]} * sy + t.c[i]) *
        t.inverseArea;
    weights.step[i] = static_cast<float>(std::int64_t{t.a[i]} * subpixelScale) * t.inverseArea;
  }
  return weights;
}

// The weights along the run, each pixel's those of repeated adds; the three sums step side
// by side.
void stepWeights(const RowWeights& start, int count, float (*weights)[maxRowPixels]) {
  float w[3] = {start.start[0], start.start[1], start.start[2]};
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      weights[j][i] = w[j];
      w[j] += start.step[j];
    }
  }
}

// The first `n` varyings divided by w at a run's first pixel, and their step per pixel.
[[gnu::always_inline]] inline void startVaryings(const SetupTriangle& t, const RowWeights& w, int n,
                                                 float* v, float* vStep) {
  const float* v0 = t.varyings[0];
  const float* v1 = t.varyings[1];
  const float* v2 = t.varyings[2];
  for (int k = 0; k < n; ++k) {
    v[k] = w.start[0] * v0[k] + w.start[1] * v1[k] + w.start[2] * v2[k];
    vStep[k] = w.step[0] * v0[k] + w.step[1] * v1[k] + w.step[2] * v2[k];
  }
}

// The varyings divided by w along the run, from their values at the first pixel and their
// step, each pixel's those of repeated adds; with `weights` set, the weights step along in
// the same loop. Each sum depends on the one before, so all step side by side; a varying
// count known at compile time (V >= 0) keeps them in registers.
template <int V>
void stepVaryings(const SetupTriangle& t, const RowWeights& w, int varyingCount, int count,
                  float (*varyings)[maxRowPixels], float (*weights)[maxRowPixels]) {
  const int n = V >= 0 ? V : varyingCount;
  float v[maxVaryings];
  float vStep[maxVaryings];
  startVaryings(t, w, n, v, vStep);
  float b[3] = {w.start[0], w.start[1], w.start[2]};
  for (int i = 0; i < count; ++i) {
    if (weights != nullptr) {
      for (int j = 0; j < 3; ++j) {
        weights[j][i] = b[j];
        b[j] += w.step[j];
      }
    }
    for (int k = 0; k < n; ++k) {
      varyings[k][i] = v[k];
      v[k] += vStep[k];
    }
  }
}

void stepVaryings(const SetupTriangle& t, const RowWeights& w, int varyingCount, int count,
                  float (*varyings)[maxRowPixels], float (*weights)[maxRowPixels] = nullptr) {
  switch (varyingCount) {
    case 0:  // row forms that read the first pixel's varyings alone
      return stepVaryings<0>(t, w, varyingCount, count, varyings, weights);
    case 2:  // full-screen programs: uv
      return stepVaryings<2>(t, w, varyingCount, count, varyings, weights);
    case 4:  // colour
      return stepVaryings<4>(t, w, varyingCount, count, varyings, weights);
    case 6:  // sprite: colour and uv
      return stepVaryings<6>(t, w, varyingCount, count, varyings, weights);
    default:
      break;
  }
  stepVaryings<-1>(t, w, varyingCount, count, varyings, weights);
}

// The varyings of a run's first pixel alone (row.inverseW[0] set), the values interpolate and
// interpolateShortRun give it: the ones at the run's start, times w unless w is 1 throughout.
void firstPixelVaryings(const SetupTriangle& t, const RowWeights& w, int n, PixelRow& row) {
  float v[maxVaryings];
  float vStep[maxVaryings];
  startVaryings(t, w, n, v, vStep);
  const bool scaled = !t.constantW || t.w != 1.0f;
  const float pixelW = t.constantW ? t.w : 1.0f / row.inverseW[0];
  for (int k = 0; k < n; ++k) {
    row.varyings[k][0] = scaled ? v[k] * pixelW : v[k];
  }
}

// interpolate's steps for a short run, pixel after pixel: the weights, depth and 1 / w, and
// the varyings divided by w, each sum stepping by the same adds as there, and the depth test
// against `stored` (none when null); returns how many pixels pass. The varyings of a hidden
// run are computed too, which changes nothing that is read. V as in stepVaryings.
template <int V>
int interpolateShortRun(const SetupTriangle& t, const RowWeights& w, int varyingCount,
                        ComparisonFunc function, float minDepth, float maxDepth,
                        const float* stored, PixelRow& row, bool* written) {
  const int n = V >= 0 ? V : varyingCount;
  float v[maxVaryings];
  float vStep[maxVaryings];
  startVaryings(t, w, n, v, vStep);
  float b[3] = {w.start[0], w.start[1], w.start[2]};
  // Multiplying by 1 changes no value, and interpolate skips it.
  const bool scaled = !t.constantW || t.w != 1.0f;
  int passing = 0;
  for (int i = 0; i < row.count; ++i) {
    const float depth =
        std::clamp(b[0] * t.depth[0] + b[1] * t.depth[1] + b[2] * t.depth[2], minDepth, maxDepth);
    row.depth[i] = depth;
    written[i] = stored == nullptr || depthTestPasses(function, depth, stored[i]);
    passing += written[i] ? 1 : 0;
    float pixelW = t.w;
    if (t.constantW) {
      row.inverseW[i] = t.inverseW[0];
    } else {
      row.inverseW[i] = b[0] * t.inverseW[0] + b[1] * t.inverseW[1] + b[2] * t.inverseW[2];
      pixelW = 1.0f / row.inverseW[i];
    }
    for (int k = 0; k < n; ++k) {
      row.varyings[k][i] = scaled ? v[k] * pixelW : v[k];
      v[k] += vStep[k];
    }
    for (int j = 0; j < 3; ++j) {
      b[j] += w.step[j];
    }
  }
  return passing;
}

// colour = source * source alpha + destination * (1 - source alpha), alpha = source alpha *
// 0 + destination alpha * 0, for the written pixels of a run (all when `written` is null);
// one pixel per vector.
void blendSourceOver(const float* colors, const bool* written, int count, float* merged) {
  for (int i = 0; i < count; ++i) {
    if (written != nullptr && !written[i]) {
      continue;
    }
    FloatLanes4 s;
    FloatLanes4 d;
    std::memcpy(&s, colors + i * 4, sizeof s);
    std::memcpy(&d, merged + i * 4, sizeof d);
    // Lanes 0 to 2 take the colour factors, lane 3 zero.
    const float alpha = s[3];
    const FloatLanes4 sourceFactor = {alpha, alpha, alpha, 0.0f};
    const float inverse = 1.0f - alpha;
    const FloatLanes4 destinationFactor = {inverse, inverse, inverse, 0.0f};
    const FloatLanes4 blended = s * sourceFactor + d * destinationFactor;
    std::memcpy(merged + i * 4, &blended, sizeof blended);
  }
}

#if defined(__x86_64__)

// blendSourceOver on a run of R16G16B16A16_FLOAT texels, read, blended and written back pixel
// by pixel with the conversions readTargetSpan and writeTargetSpan make on a processor with
// F16C.
[[gnu::target("f16c")]] void blendSourceOverHalves(const float* colors, const bool* written,
                                                   int count, std::byte* texels) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int i = 0; i < count; ++i) {
    if (written != nullptr && !written[i]) {
      continue;
    }
    std::byte* texel = texels + static_cast<std::size_t>(i) * 8;
    const __m128 s = _mm_loadu_ps(colors + i * 4);
    const __m128 d = _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texel)));
    const __m128 alpha = _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 sourceFactor = _mm_and_ps(colourLanes, alpha);
    const __m128 inverse = _mm_sub_ps(one, alpha);
    const __m128 destinationFactor = _mm_and_ps(colourLanes, inverse);
    const __m128 blended =
        _mm_add_ps(_mm_mul_ps(s, sourceFactor), _mm_mul_ps(d, destinationFactor));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(texel),
                     _mm_cvtps_ph(blended, _MM_FROUND_TO_NEAREST_INT));
  }
}

// blendSourceOverHalves on a whole run, two texels per step.
[[gnu::target("avx,f16c")]] void blendSourceOverHalvesWide(const float* colors, int count,
                                                           std::byte* texels) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 colourLanes = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    std::byte* texel = texels + static_cast<std::size_t>(i) * 8;
    const __m256 s = _mm256_loadu_ps(colors + i * 4);
    const __m256 d = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texel)));
    const __m256 alpha = _mm256_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 sourceFactor = _mm256_and_ps(colourLanes, alpha);
    const __m256 inverse = _mm256_sub_ps(one, alpha);
    const __m256 destinationFactor = _mm256_and_ps(colourLanes, inverse);
    const __m256 blended =
        _mm256_add_ps(_mm256_mul_ps(s, sourceFactor), _mm256_mul_ps(d, destinationFactor));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texel),
                     _mm256_cvtps_ph(blended, _MM_FROUND_TO_NEAREST_INT));
  }
  if (i < count) {
    blendSourceOverHalves(colors + i * 4, nullptr, count - i, texels + std::size_t(i) * 8);
  }
}

#endif

// Whether source-over blends on half-float targets convert in place with F16C, which comes with
// the avx2 path and above (x86-64 only).
bool halfBlendsConvert() {
#if defined(__x86_64__)
  return isaAtLeast(Isa::AVX2);
#else
  return false;
#endif
}

// The depth test of a run, with the comparison chosen once; returns how many pixels pass.
template <ComparisonFunc function>
int depthTestRun(const float* incoming, const float* stored, int count, bool* passed) {
  // Counting first vectorises; runs that pass whole or not at all are the common case.
  int passing = 0;
  for (int i = 0; i < count; ++i) {
    passing += depthTestPasses(function, incoming[i], stored[i]) ? 1 : 0;
  }
  if (passing == 0 || passing == count) {
    std::fill_n(passed, count, passing != 0);
    return passing;
  }
  for (int i = 0; i < count; ++i) {
    passed[i] = depthTestPasses(function, incoming[i], stored[i]);
  }
  return passing;
}

int depthTestRun(ComparisonFunc function, const float* incoming, const float* stored, int count,
                 bool* passed) {
  switch (function) {
    case ComparisonFunc::NEVER:
      return depthTestRun<ComparisonFunc::NEVER>(incoming, stored, count, passed);
    case ComparisonFunc::LESS:
      return depthTestRun<ComparisonFunc::LESS>(incoming, stored, count, passed);
    case ComparisonFunc::EQUAL:
      return depthTestRun<ComparisonFunc::EQUAL>(incoming, stored, count, passed);
    case ComparisonFunc::LESS_EQUAL:
      return depthTestRun<ComparisonFunc::LESS_EQUAL>(incoming, stored, count, passed);
    case ComparisonFunc::GREATER:
      return depthTestRun<ComparisonFunc::GREATER>(incoming, stored, count, passed);
    case ComparisonFunc::NOT_EQUAL:
      return depthTestRun<ComparisonFunc::NOT_EQUAL>(incoming, stored, count, passed);
    case ComparisonFunc::GREATER_EQUAL:
      return depthTestRun<ComparisonFunc::GREATER_EQUAL>(incoming, stored, count, passed);
    case ComparisonFunc::ALWAYS:
      break;
  }
  return depthTestRun<ComparisonFunc::ALWAYS>(incoming, stored, count, passed);
}

}  // namespace

TileRasterizer::TileRasterizer(const RasterState& state, bool useRows, const void* drawState,
                               bool fast)
    : state_(state),
      program_(state.pipeline->program()),
      blend_(state.pipeline->desc().blendState.renderTarget[0]),
      depthStencil_(state.pipeline->desc().depthStencilState),
      minDepth_(std::min(state.viewport.minDepth, state.viewport.maxDepth)),
      maxDepth_(std::max(state.viewport.minDepth, state.viewport.maxDepth)),
      sourceOver_(isSourceOverWithZeroAlpha(blend_)),
      halfSourceOver_(fast && sourceOver_ && state.renderTarget != nullptr &&
                      state.renderTarget->desc().format == Format::R16G16B16A16_FLOAT &&
                      halfBlendsConvert()),
      fast_(fast),
      useRows_(useRows),
      drawState_(drawState),
      steppedVaryings_(useRows && program_.rowReadsFirstVaryingsOnly ? 0 : program_.varyingCount),
      firstVaryingsOnly_(useRows && program_.rowReadsFirstVaryingsOnly) {}

void TileRasterizer::draw(const SetupTriangle& t, const TileRect& rect, PixelRow& row) const {
  const int x0 = std::max(rect.x0, t.minX);
  const int y0 = std::max(rect.y0, t.minY);
  const int x1 = std::min(rect.x1, t.maxX);
  const int y1 = std::min(rect.y1, t.maxY);
  alignas(64) float colors[maxRowPixels * 4];  // only the shaded ones are read
  bool written[maxRowPixels];
  const bool flat = fast_ && firstVaryingsOnly_ && t.constantW &&
                    std::bit_cast<std::uint32_t>(t.depth[0]) == 0 &&
                    std::bit_cast<std::uint32_t>(t.depth[1]) == 0 &&
                    std::bit_cast<std::uint32_t>(t.depth[2]) == 0;
  for (int y = y0; y <= y1; ++y) {
    int first = x0;
    int last = x1;
    if (fast_ && last - first < narrowRun) {
      coveredSpanByStepping(t, y * subpixelScale + subpixelHalf, first, last);
    } else {
      coveredSpan(t, y * subpixelScale + subpixelHalf, first, last);
    }
    if (first > last) {
      continue;
    }
    row.x = first;
    row.y = y;
    row.count = last - first + 1;
    float* depthRow = depthRowAt(y);
    const int passing = flat ? interpolateFlat(t, first, y, depthRow, row, written)
                        : fast_ && row.count < longRun
                            ? interpolateShort(t, first, y, depthRow, row, written)
                            : interpolate(t, first, y, depthRow, row, written);
    if (passing == 0) {
      continue;
    }
    const bool whole = passing == row.count;
    shade(row, written, colors);
    if (depthRow != nullptr && depthStencil_.depthWriteMask == DepthWriteMask::ALL) {
      if (whole) {
        std::copy_n(row.depth, row.count, depthRow + first);
      } else {
        for (int i = 0; i < row.count; ++i) {
          if (written[i]) {
            depthRow[first + i] = row.depth[i];
          }
        }
      }
    }
    if (state_.renderTarget != nullptr) {
      // Null: every pixel of the run is written.
      mergeSpan(first, y, row.count, colors, whole ? nullptr : written);
    }
  }
}

int TileRasterizer::interpolate(const SetupTriangle& t, int first, int y, const float* depthRow,
                                PixelRow& row, bool* written) const {
  const std::int64_t sx = first * subpixelScale + subpixelHalf;
  const std::int64_t sy = y * subpixelScale + subpixelHalf;
  const int count = row.count;
  const RowWeights weights = weightsAt(t, sx, sy);
  const int varyings = steppedVaryings_;
  alignas(64) float b[3][maxRowPixels];
  // Short runs, which fail the depth test whole more often, step the varyings only once
  // some pixel passes; long ones step everything in one loop, the sums of the weights and
  // the varyings side by side.
  const bool stepTogether = count >= longRun;
  if (stepTogether) {
    stepVaryings(t, weights, varyings, count, row.varyings, b);
  } else {
    stepWeights(weights, count, b);
  }
  for (int i = 0; i < count; ++i) {
    row.depth[i] = std::clamp(b[0][i] * t.depth[0] + b[1][i] * t.depth[1] + b[2][i] * t.depth[2],
                              minDepth_, maxDepth_);
  }
  const int passing = depthTest(row, first, depthRow, written);
  if (passing == 0) {
    return 0;  // a hidden run: nothing reads its other inputs
  }

  if (!stepTogether) {
    stepVaryings(t, weights, varyings, count, row.varyings);
  }
  if (t.constantW) {
    // A triangle at one depth from the eye needs no perspective division per pixel.
    for (int i = 0; i < count; ++i) {
      row.inverseW[i] = t.inverseW[0];
    }
    // Multiplying by 1 changes no value.
    for (int k = 0; k < varyings && t.w != 1.0f; ++k) {
      for (int i = 0; i < count; ++i) {
        row.varyings[k][i] *= t.w;
      }
    }
  } else {
    alignas(64) float w[maxRowPixels];
    for (int i = 0; i < count; ++i) {
      row.inverseW[i] = b[0][i] * t.inverseW[0] + b[1][i] * t.inverseW[1] + b[2][i] * t.inverseW[2];
      w[i] = 1.0f / row.inverseW[i];
    }
    for (int k = 0; k < varyings; ++k) {
      for (int i = 0; i < count; ++i) {
        row.varyings[k][i] *= w[i];
      }
    }
  }
  if (firstVaryingsOnly_) {
    firstPixelVaryings(t, weights, program_.varyingCount, row);
  }
  return passing;
}

int TileRasterizer::depthTest(const PixelRow& row, int first, const float* depthRow,
                              bool* written) const {
  if (depthRow == nullptr) {
    std::fill_n(written, row.count, true);
    return row.count;
  }
  return depthTestRun(depthStencil_.depthFunc, row.depth, depthRow + first, row.count, written);
}

// Each pixel's depth is b0 * 0 + b1 * 0 + b2 * 0 for its weights b: each product a zero, +0
// unless its weight is negative, and the sum +0 unless all three are -0. The weights of a
// pixel inside the triangle sum to about 1, so one of them is positive, and every pixel's
// depth is +0, clamped to the viewport's range as interpolate clamps it. With one clip w
// every pixel's 1 / w is the vertices'.
int TileRasterizer::interpolateFlat(const SetupTriangle& t, int first, int y, const float* depthRow,
                                    PixelRow& row, bool* written) const {
  const int count = row.count;
  std::fill_n(row.depth, count, std::clamp(0.0f, minDepth_, maxDepth_));
  const int passing = depthTest(row, first, depthRow, written);
  if (passing == 0) {
    return 0;
  }
  std::fill_n(row.inverseW, count, t.inverseW[0]);
  firstPixelVaryings(
      t, weightsAt(t, first * subpixelScale + subpixelHalf, y * subpixelScale + subpixelHalf),
      program_.varyingCount, row);
  return passing;
}

int TileRasterizer::interpolateShort(const SetupTriangle& t, int first, int y,
                                     const float* depthRow, PixelRow& row, bool* written) const {
  const RowWeights weights =
      weightsAt(t, first * subpixelScale + subpixelHalf, y * subpixelScale + subpixelHalf);
  const float* stored = depthRow == nullptr ? nullptr : depthRow + first;
  const ComparisonFunc function = depthStencil_.depthFunc;
  if (firstVaryingsOnly_) {
    const int passing =
        interpolateShortRun<0>(t, weights, 0, function, minDepth_, maxDepth_, stored, row, written);
    firstPixelVaryings(t, weights, program_.varyingCount, row);
    return passing;
  }
  if (steppedVaryings_ == 4) {  // colour
    return interpolateShortRun<4>(t, weights, 4, function, minDepth_, maxDepth_, stored, row,
                                  written);
  }
  return interpolateShortRun<-1>(t, weights, steppedVaryings_, function, minDepth_, maxDepth_,
                                 stored, row, written);
}

void TileRasterizer::shade(const PixelRow& row, const bool* written, float* rgba) const {
  if (useRows_) {
    program_.row(row, drawState_, rgba);
    return;
  }
  const int varyings = program_.varyingCount;
  for (int i = 0; i < row.count; ++i) {
    if (!written[i]) {
      std::fill_n(rgba + i * 4, 4, 0.0f);  // blended and then dropped, so give it a value
      continue;
    }
    PixelInput input;
    input.position = {static_cast<float>(row.x + i) + 0.5f, static_cast<float>(row.y) + 0.5f,
                      row.depth[i], row.inverseW[i]};
    for (int k = 0; k < varyings; ++k) {
      input.varyings[k] = row.varyings[k][i];
    }
    const core::Float4 color = program_.pixel(input, *state_.resources);
    rgba[i * 4] = color.x;
    rgba[i * 4 + 1] = color.y;
    rgba[i * 4 + 2] = color.z;
    rgba[i * 4 + 3] = color.w;
  }
}

namespace {

void prefetchRows(const Resource& resource, const TileRect& rect) {
  const std::size_t texel = bytesPerElement(resource.desc().format);
  const std::byte* memory = resource.memory().data();
  constexpr std::size_t line = 64;
  for (int y = rect.y0; y <= rect.y1; ++y) {
    const std::byte* row = memory + std::size_t(y) * resource.rowPitch();
    const std::byte* begin = row + std::size_t(rect.x0) * texel;
    const std::byte* end = row + std::size_t(rect.x1 + 1) * texel;
    for (const std::byte* at = begin; at < end; at += line) {
      __builtin_prefetch(at, 1);
    }
    __builtin_prefetch(end - 1, 1);
  }
}

}  // namespace

void TileRasterizer::prefetch(const TileRect& rect) const {
  if (state_.depthBuffer != nullptr && depthStencil_.depthEnable) {
    prefetchRows(*state_.depthBuffer, rect);
  }
  if (state_.renderTarget != nullptr) {
    prefetchRows(*state_.renderTarget, rect);
  }
}

// Blends a run of shaded pixels of one row into the target.
void TileRasterizer::mergeSpan(int x0, int y, int count, const float* colors,
                               const bool* written) const {
  Resource& target = *state_.renderTarget;
  const Format format = target.desc().format;
  std::byte* texels = target.memory().data() + std::size_t(y) * target.rowPitch() +
                      std::size_t(x0) * bytesPerElement(format);
#if defined(__x86_64__)
  if (halfSourceOver_) {
    if (written == nullptr) {
      blendSourceOverHalvesWide(colors, count, texels);
    } else {
      blendSourceOverHalves(colors, written, count, texels);
    }
    return;
  }
#endif
  alignas(64) float merged[maxSpan * 4];
  readTargetSpan(format, texels, count, merged);
  if (sourceOver_) {
    blendSourceOver(colors, written, count, merged);
  } else {
    for (int i = 0; i < count; ++i) {
      if (written != nullptr && !written[i]) {
        continue;
      }
      const float* s = colors + i * 4;
      float* d = merged + i * 4;
      const core::Float4 blended =
          blendColor(blend_, {s[0], s[1], s[2], s[3]}, {d[0], d[1], d[2], d[3]});
      d[0] = blended.x;
      d[1] = blended.y;
      d[2] = blended.z;
      d[3] = blended.w;
    }
  }
  writeTargetSpan(format, merged, written, count, blend_.renderTargetWriteMask, texels);
}

// The depth buffer's row when the draw tests depth, else null.
float* TileRasterizer::depthRowAt(int y) const {
  if (state_.depthBuffer == nullptr || !depthStencil_.depthEnable) {
    return nullptr;
  }
  Resource& depth = *state_.depthBuffer;
  return reinterpret_cast<float*>(depth.memory().data() + std::size_t(y) * depth.rowPitch());
}

}  // namespace softgpu
