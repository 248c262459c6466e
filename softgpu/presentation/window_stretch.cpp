#include "softgpu/presentation/window_stretch.h"
#include "softgpu/processor/isa.h"
#include "softgpu/processor/tuning.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace softgpu {
namespace {

// Filter weights in 1/128 steps. A blend of two 8-bit values along one axis is an exact
// integer below 2^15; the blend of two such blends along the other axis, rounded once, is
// the same whichever axis goes first. So each picture row is stretched across once into
// 16-bit values, and each window row blends two of those: the work across grows with the
// picture's rows, not the window's.
constexpr int weightOne = 128;
constexpr int weightShift = 7;
// The stretched rows carry the final rounding: every value is 64 more than its blend, and
// since the down weights add up to 128, the blend down then adds 64 * 128, half of its
// divisor 2^14. The fourth byte's values are 255 * 128 + 64, which blends down to 255.
constexpr std::int16_t roundingCarried = 1 << (weightShift - 1);
constexpr std::int16_t opaqueCarried = 255 * weightOne + roundingCarried;

// The two source texels a destination pixel blends along one axis, and the second's weight.
struct Tap {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  int weight = 0;  // of `second`, 0 to weightOne
};

Tap tapFor(std::uint32_t destination, std::uint32_t destinationSize, std::uint32_t sourceSize) {
  const double position = (destination + 0.5) * sourceSize / destinationSize - 0.5;
  if (position <= 0.0) {
    return {0, 0, 0};
  }
  const double whole = std::floor(position);
  const auto first = static_cast<std::uint32_t>(whole);
  if (first >= sourceSize - 1) {
    return {sourceSize - 1, sourceSize - 1, 0};
  }
  const int weight = static_cast<int>(std::lround((position - whole) * weightOne));
  return {first, first + 1, weight};
}

std::vector<Tap> tapsFor(std::uint32_t destinationSize, std::uint32_t sourceSize) {
  std::vector<Tap> taps(destinationSize);
  for (std::uint32_t d = 0; d < destinationSize; ++d) {
    taps[d] = tapFor(d, destinationSize, sourceSize);
  }
  return taps;
}

int alphaShift(const PixelLayout& layout) {
  return 48 - layout.redShift - layout.greenShift - layout.blueShift;
}

std::uint32_t packPixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                        const PixelLayout& layout) {
  return red << layout.redShift | green << layout.greenShift | blue << layout.blueShift |
         0xFFu << alphaShift(layout);
}

bool drawable(const Image8& image, const WindowPixels& window) {
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() >= std::size_t{image.width} * image.height * 4 &&
         window.pixels != nullptr && window.width > 0 && window.height > 0;
}

bool drawable(const PictureRows& picture, const WindowPixels& window) {
  return picture.width() > 0 && picture.height() > 0 && window.pixels != nullptr &&
         window.width > 0 && window.height > 0;
}

std::uint32_t* windowRow(const WindowPixels& window, std::uint32_t y) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::byte*>(window.pixels) +
                                          y * window.pitchBytes);
}

// For each byte of a window pixel, the picture channel it shows, or -1 for the fourth byte.
// Empty when a channel does not sit in a byte of its own: such a window gets the picture's
// channels in their own order, placed pixel by pixel.
std::optional<std::array<int, 4>> windowChannels(const PixelLayout& layout) {
  const int shifts[3] = {layout.redShift, layout.greenShift, layout.blueShift};
  std::array<int, 4> channels{-1, -1, -1, -1};
  for (int c = 0; c < 3; ++c) {
    if (shifts[c] < 0 || shifts[c] > 24 || shifts[c] % 8 != 0 || channels[shifts[c] / 8] >= 0) {
      return std::nullopt;
    }
    channels[static_cast<std::size_t>(shifts[c] / 8)] = c;
  }
  return channels;
}

// A window column's weights as four 16-bit pairs (weightOne - weight, weight), one per window
// byte.
struct alignas(16) ColumnWeights {
  std::uint32_t weights[4];
};

// Room for a texel and the next one as eight 16-bit values, made while a row is stretched.
struct alignas(16) TexelPair {
  std::int16_t values[8];
};

bool hasAvx2();
bool hasAvx512Words();

// Four columns whose texels lie among four consecutive ones, for a row widened to 16-bit
// values in window byte order: for each column, the two 32-bit lanes of its first texel among
// the four texels' eight (the second texel's are 2 further); and the second texel's weight for
// each window byte.
struct alignas(32) FourColumns {
  static constexpr std::size_t columns = 4;
  static constexpr std::uint32_t reach = 2;
  std::int32_t lanes[8];
  std::int16_t weights[16];
};

// Eight columns whose texels lie among eight consecutive ones, for a row widened to 16-bit
// values: for each column's four window bytes, the value of its first texel to take among the
// eight texels' 32 (the second texel's is 4 further), and the second texel's weight.
struct alignas(64) EightColumns {
  static constexpr std::size_t columns = 8;
  static constexpr std::uint32_t reach = 6;
  std::int16_t lanes[32];
  std::int16_t weights[32];
};

// What the passes need to know of the picture, the window and the taps.
struct StretchPlan {
  std::uint32_t pictureWidth = 0;
  std::vector<Tap> columns;
  std::vector<ColumnWeights> columnWeights;
  // Columns [0, pairColumns) blend a texel with the one after it (or give that one weight
  // 0): their first texel lies before the row's last. Taps only move on, so the rest are the
  // last columns.
  std::uint32_t pairColumns = 0;
  std::array<int, 4> channels{0, 1, 2, -1};  // picture channel of each window byte
  bool wholeBytes = true;                    // else channels are in picture order; repack
  // Each eight (AVX-512) or four (AVX2) of the pair columns, when every such group has its
  // texels among as many (a window wider than the picture); else empty.
  std::vector<EightColumns> eightColumns;
  std::vector<FourColumns> fourColumns;
};

// The pair columns in groups of `Group::columns`, each column given to `fill` with its texel
// offset from the group's first column: empty unless every group's first texels lie within
// `Group::reach` of its first (the second texel is one further, still among the group's).
template <typename Group, typename Fill>
std::vector<Group> columnGroups(const StretchPlan& plan, Fill fill) {
  std::vector<Group> groups;
  for (std::size_t x = 0; x + Group::columns <= plan.pairColumns; x += Group::columns) {
    Group group{};
    for (std::size_t column = 0; column < Group::columns; ++column) {
      const Tap& tap = plan.columns[x + column];
      const std::uint32_t offset = tap.first - plan.columns[x].first;
      if (offset > Group::reach) {
        return {};
      }
      fill(group, column, offset);
      for (std::size_t k = 0; k < 4; ++k) {
        group.weights[column * 4 + k] = static_cast<std::int16_t>(tap.weight);
      }
    }
    groups.push_back(group);
  }
  return groups;
}

void planEightColumns(StretchPlan& plan) {
  plan.eightColumns = columnGroups<EightColumns>(
      plan, [&](EightColumns& group, std::size_t column, std::uint32_t offset) {
        for (std::size_t k = 0; k < 4; ++k) {
          const int channel = std::max(plan.channels[k], 0);  // the fourth byte is set after
          group.lanes[column * 4 + k] = static_cast<std::int16_t>(offset * 4 + channel);
        }
      });
}

void planFourColumns(StretchPlan& plan) {
  plan.fourColumns = columnGroups<FourColumns>(
      plan, [](FourColumns& group, std::size_t column, std::uint32_t offset) {
        group.lanes[column * 2] = static_cast<std::int32_t>(offset * 2);
        group.lanes[column * 2 + 1] = static_cast<std::int32_t>(offset * 2 + 1);
      });
}

StretchPlan planFor(std::uint32_t pictureWidth, const WindowPixels& window) {
  StretchPlan plan;
  plan.pictureWidth = pictureWidth;
  plan.columns = tapsFor(window.width, pictureWidth);
  for (const Tap& tap : plan.columns) {
    const std::uint32_t weights = static_cast<std::uint32_t>(tap.weight) << 16 |
                                  static_cast<std::uint32_t>(weightOne - tap.weight);
    plan.columnWeights.push_back({{weights, weights, weights, weights}});
    if (tap.first + 1 < pictureWidth) {
      ++plan.pairColumns;
    }
  }
  if (const auto channels = windowChannels(window.layout)) {
    plan.channels = *channels;
  } else {
    plan.wholeBytes = false;
  }
  if (hasAvx512Words()) {
    planEightColumns(plan);
  } else if (hasAvx2()) {
    planFourColumns(plan);
  }
  return plan;
}

// The two passes, each in a portable form and, where the processor has it, an AVX2 form with
// the very same integer results.

// A picture row stretched across: four 16-bit values per window column in window byte order,
// the rounding carried.
void stretchAcrossPortable(const std::uint8_t* row, const StretchPlan& plan, std::uint32_t from,
                           std::int16_t* out) {
  for (std::size_t x = from; x < plan.columns.size(); ++x) {
    const Tap& tap = plan.columns[x];
    for (std::size_t k = 0; k < 4; ++k) {
      const int c = plan.channels[k];
      out[x * 4 + k] =
          c < 0 ? opaqueCarried
                : static_cast<std::int16_t>(row[tap.first * 4 + c] * (weightOne - tap.weight) +
                                            row[tap.second * 4 + c] * tap.weight + roundingCarried);
    }
  }
}

// Two stretched rows blended down into window pixels.
void blendDownPortable(const std::int16_t* top, const std::int16_t* bottom, int weight,
                       std::uint32_t from, std::uint32_t count, std::uint32_t* out) {
  for (std::size_t x = from; x < count; ++x) {
    std::uint32_t pixel = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int sum = top[x * 4 + k] * (weightOne - weight) + bottom[x * 4 + k] * weight;
      pixel |= static_cast<std::uint32_t>(sum >> (2 * weightShift)) << (8 * k);
    }
    out[x] = pixel;
  }
}

#if defined(__x86_64__)

// The row's texels paired with the texel after them: for each texel, its window bytes and the
// next texel's as 16-bit pairs (texel, next). Upscaled, several columns blend the same pair.
__attribute__((target("avx2"))) void pairTexels(const std::uint8_t* row, const StretchPlan& plan,
                                                __m128i* pairs) {
  alignas(16) std::int8_t order[16];
  for (int k = 0; k < 4; ++k) {
    const int channel = plan.channels[static_cast<std::size_t>(k)];
    // -1 gives a zero byte: the value widened to 16 bits, or nothing for the fourth byte.
    order[k * 4] = static_cast<std::int8_t>(channel);
    order[k * 4 + 1] = -1;
    order[k * 4 + 2] = static_cast<std::int8_t>(channel < 0 ? -1 : channel + 4);
    order[k * 4 + 3] = -1;
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  for (std::size_t i = 0; i + 1 < plan.pictureWidth; ++i) {
    pairs[i] =
        _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i * 4)), shuffle);
  }
}

// Two columns at a time: each column's texel pair multiplied by its weight pairs and added in
// one instruction, the two packed to 16 bits and the rounding carried.
__attribute__((target("avx2"))) void stretchAcrossAvx2(const std::uint8_t* row,
                                                       const StretchPlan& plan, TexelPair* room,
                                                       std::int16_t* out) {
  auto* pairs = reinterpret_cast<__m128i*>(room);
  pairTexels(row, plan, pairs);
  alignas(16) std::int16_t carried[8];
  for (std::size_t k = 0; k < 4; ++k) {
    carried[k] = carried[k + 4] = plan.channels[k] < 0 ? opaqueCarried : roundingCarried;
  }
  const __m128i added = _mm_load_si128(reinterpret_cast<const __m128i*>(carried));
  const Tap* tap = plan.columns.data();
  const auto* weights = reinterpret_cast<const __m128i*>(plan.columnWeights.data());
  const std::size_t columns = plan.pairColumns / 2 * 2;
  for (std::size_t x = 0; x < columns; x += 2) {
    const __m128i first = _mm_madd_epi16(pairs[tap[x].first], weights[x]);
    const __m128i second = _mm_madd_epi16(pairs[tap[x + 1].first], weights[x + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                     _mm_add_epi16(_mm_packs_epi32(first, second), added));
  }
  stretchAcrossPortable(row, plan, static_cast<std::uint32_t>(columns), out);
}

// The row's texels as 16-bit values in window byte order (the fourth byte's value is set
// after), four texels at a time.
__attribute__((target("avx2"))) void widenRowAvx2(const std::uint8_t* row, const StretchPlan& plan,
                                                  std::int16_t* out) {
  alignas(32) std::int8_t order[32];
  for (int word = 0; word < 16; ++word) {
    const int texel = word / 4 % 2;  // of the two in each 128-bit lane
    const int channel = std::max(plan.channels[static_cast<std::size_t>(word % 4)], 0);
    const int half = word / 8;
    order[half * 16 + word % 8 * 2] = static_cast<std::int8_t>((texel * 4 + channel) * 2);
    order[half * 16 + word % 8 * 2 + 1] = static_cast<std::int8_t>((texel * 4 + channel) * 2 + 1);
  }
  const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
  std::uint32_t x = 0;
  for (; x + 4 <= plan.pictureWidth; x += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                        _mm256_shuffle_epi8(_mm256_cvtepu8_epi16(bytes), shuffle));
  }
  for (; x < plan.pictureWidth; ++x) {
    for (std::size_t k = 0; k < 4; ++k) {
      out[x * 4 + k] = row[x * 4 + static_cast<std::size_t>(std::max(plan.channels[k], 0))];
    }
  }
}

// Four columns at a time from the row widened to 16 bits: both texels of each column taken
// by one permutation each from the four texels the columns lie among, each blend in 16 bits
// (a blend with the rounding carried stays below 2^15), the fourth bytes set.
__attribute__((target("avx2"))) void stretchAcrossWidenedAvx2(const std::uint8_t* row,
                                                              const StretchPlan& plan,
                                                              TexelPair* room, std::int16_t* out) {
  auto* widened = reinterpret_cast<std::int16_t*>(room);
  widenRowAvx2(row, plan, widened);
  alignas(32) std::int16_t fourthWords[16];
  for (std::size_t k = 0; k < 16; ++k) {
    fourthWords[k] = plan.channels[k % 4] < 0 ? -1 : 0;
  }
  const __m256i fourth = _mm256_load_si256(reinterpret_cast<const __m256i*>(fourthWords));
  const __m256i opaque = _mm256_set1_epi16(opaqueCarried);
  const __m256i rounding = _mm256_set1_epi16(roundingCarried);
  const __m256i one = _mm256_set1_epi16(weightOne);
  const __m256i nextTexel = _mm256_set1_epi32(2);
  const Tap* tap = plan.columns.data();
  const FourColumns* group = plan.fourColumns.data();
  const std::size_t columns = plan.fourColumns.size() * 4;
  for (std::size_t x = 0; x < columns; x += 4, ++group) {
    const __m256i texels = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(widened + std::size_t{tap[x].first} * 4));
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(group->lanes));
    const __m256i first = _mm256_permutevar8x32_epi32(texels, lanes);
    const __m256i second = _mm256_permutevar8x32_epi32(texels, _mm256_add_epi32(lanes, nextTexel));
    const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i*>(group->weights));
    const __m256i blend =
        _mm256_add_epi16(_mm256_mullo_epi16(first, _mm256_sub_epi16(one, weights)),
                         _mm256_mullo_epi16(second, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                        _mm256_blendv_epi8(_mm256_add_epi16(blend, rounding), opaque, fourth));
  }
  stretchAcrossPortable(row, plan, static_cast<std::uint32_t>(columns), out);
}

// The vector forms blend without widening to 32 bits. With d = bottom - top and w below 128,
//   floor((top * (128 - w) + bottom * w) / 2^14) = floor((top + floor(d * w / 128)) / 128),
// since the fraction dropped from d * w / 128 is below 1 and an integer plus it cannot pass a
// multiple of 128. d + 2^15 is unsigned and below 2^16, and the high half of its product
// with w * 2^9 is floor((d + 2^15) * w / 128) = floor(d * w / 128) + 256 * w. The results lie
// between top's and bottom's, below 2^15, so 16-bit arithmetic that wraps gives them exactly.
// A weight of 128 is the bottom row alone.
struct DownWeights {
  int weight;  // below 128
  std::int16_t scaled;
  std::int16_t offset;
};

DownWeights downWeights(const std::int16_t*& top, const std::int16_t* bottom, int weight) {
  if (weight == weightOne) {
    top = bottom;
    weight = 0;
  }
  return {weight, static_cast<std::int16_t>(weight << 9), static_cast<std::int16_t>(weight * 256)};
}

// Sixteen 16-bit values of two rows blended, still 16 bits each.
__attribute__((target("avx2"))) inline __m256i blendSixteen(__m256i upper, __m256i lower,
                                                            __m256i scaled, __m256i offset) {
  const __m256i difference =
      _mm256_xor_si256(_mm256_sub_epi16(lower, upper), _mm256_set1_epi16(-32768));
  const __m256i step = _mm256_sub_epi16(_mm256_mulhi_epu16(difference, scaled), offset);
  return _mm256_srli_epi16(_mm256_add_epi16(upper, step), weightShift);
}

// Eight pixels at a time, written past the caches: the window system reads them, not this
// thread.
__attribute__((target("avx2"))) void blendDownAvx2(const std::int16_t* top,
                                                   const std::int16_t* bottom, int weight,
                                                   std::uint32_t count, std::uint32_t* out) {
  const DownWeights down = downWeights(top, bottom, weight);
  std::uint32_t x = 0;
  while (x < count && reinterpret_cast<std::uintptr_t>(out + x) % 32 != 0) {
    ++x;
  }
  blendDownPortable(top, bottom, down.weight, 0, x, out);
  const __m256i scaled = _mm256_set1_epi16(down.scaled);
  const __m256i offset = _mm256_set1_epi16(down.offset);
  for (; x + 8 <= count; x += 8) {
    const auto* upper = reinterpret_cast<const __m256i*>(top + x * 4);
    const auto* lower = reinterpret_cast<const __m256i*>(bottom + x * 4);
    const __m256i first =
        blendSixteen(_mm256_loadu_si256(upper), _mm256_loadu_si256(lower), scaled, offset);
    const __m256i second =
        blendSixteen(_mm256_loadu_si256(upper + 1), _mm256_loadu_si256(lower + 1), scaled, offset);
    // Packing works within 128-bit lanes: put the four quarters back in order.
    const __m256i bytes =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), bytes);
  }
  blendDownPortable(top, bottom, down.weight, x, count, out);
}

// GCC 12's AVX-512 intrinsics start from an "undefined" register and warn about their own
// code when inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Eight columns at a time: four columns' texel pairs in one register, multiplied by their
// weight pairs, the two halves packed to 16 bits and put back in column order.
__attribute__((target("avx512f,avx512bw"))) __m512i fourColumns(const __m128i* pairs,
                                                                const Tap* tap,
                                                                const __m128i* weights) {
  __m512i texels = _mm512_castsi128_si512(pairs[tap[0].first]);
  texels = _mm512_inserti32x4(texels, pairs[tap[1].first], 1);
  texels = _mm512_inserti32x4(texels, pairs[tap[2].first], 2);
  texels = _mm512_inserti32x4(texels, pairs[tap[3].first], 3);
  return _mm512_madd_epi16(texels, _mm512_loadu_si512(weights));
}

__attribute__((target("avx512f,avx512bw"))) void stretchAcrossAvx512(const std::uint8_t* row,
                                                                     const StretchPlan& plan,
                                                                     TexelPair* room,
                                                                     std::int16_t* out) {
  auto* pairs = reinterpret_cast<__m128i*>(room);
  pairTexels(row, plan, pairs);
  alignas(64) std::int16_t carried[32];
  for (std::size_t k = 0; k < 32; ++k) {
    carried[k] = plan.channels[k % 4] < 0 ? opaqueCarried : roundingCarried;
  }
  const __m512i added = _mm512_load_si512(carried);
  alignas(64) static constexpr std::int64_t columnOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  const __m512i order = _mm512_load_si512(columnOrder);
  const Tap* tap = plan.columns.data();
  const auto* weights = reinterpret_cast<const __m128i*>(plan.columnWeights.data());
  const std::size_t columns = plan.pairColumns / 8 * 8;
  for (std::size_t x = 0; x < columns; x += 8) {
    const __m512i first = fourColumns(pairs, tap + x, weights + x);
    const __m512i second = fourColumns(pairs, tap + x + 4, weights + x + 4);
    const __m512i values = _mm512_permutexvar_epi64(order, _mm512_packs_epi32(first, second));
    _mm512_storeu_si512(out + x * 4, _mm512_add_epi16(values, added));
  }
  stretchAcrossPortable(row, plan, static_cast<std::uint32_t>(columns), out);
}

// The row's bytes as 16-bit values, in the picture's channel order.
__attribute__((target("avx512f,avx512bw"))) void widenRow(const std::uint8_t* row,
                                                          std::uint32_t width, std::int16_t* out) {
  const std::size_t bytes = std::size_t{width} * 4;
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    _mm512_storeu_si512(out + i, _mm512_cvtepu8_epi16(values));
  }
  for (; i < bytes; ++i) {
    out[i] = row[i];
  }
}

// Eight columns at a time from the row widened to 16 bits: both texels of each column taken
// by one permutation each from the eight texels the columns lie among, each blend in 16 bits
// (a blend with the rounding carried stays below 2^15), the fourth bytes set.
__attribute__((target("avx512f,avx512bw"))) void stretchAcrossWidenedAvx512(const std::uint8_t* row,
                                                                            const StretchPlan& plan,
                                                                            TexelPair* room,
                                                                            std::int16_t* out) {
  auto* widened = reinterpret_cast<std::int16_t*>(room);
  widenRow(row, plan.pictureWidth, widened);
  __mmask32 fourth = 0;
  for (std::uint32_t k = 0; k < 32; ++k) {
    fourth |= plan.channels[k % 4] < 0 ? 1u << k : 0u;
  }
  const __m512i opaque = _mm512_set1_epi16(opaqueCarried);
  const __m512i rounding = _mm512_set1_epi16(roundingCarried);
  const __m512i one = _mm512_set1_epi16(weightOne);
  const __m512i nextTexel = _mm512_set1_epi16(4);
  const Tap* tap = plan.columns.data();
  const EightColumns* group = plan.eightColumns.data();
  const std::size_t columns = plan.eightColumns.size() * 8;
  for (std::size_t x = 0; x < columns; x += 8, ++group) {
    const __m512i texels = _mm512_loadu_si512(widened + std::size_t{tap[x].first} * 4);
    const __m512i lanes = _mm512_load_si512(group->lanes);
    const __m512i first = _mm512_permutexvar_epi16(lanes, texels);
    const __m512i second = _mm512_permutexvar_epi16(_mm512_add_epi16(lanes, nextTexel), texels);
    const __m512i weights = _mm512_load_si512(group->weights);
    const __m512i blend =
        _mm512_add_epi16(_mm512_mullo_epi16(first, _mm512_sub_epi16(one, weights)),
                         _mm512_mullo_epi16(second, weights));
    _mm512_storeu_si512(out + x * 4,
                        _mm512_mask_mov_epi16(_mm512_add_epi16(blend, rounding), fourth, opaque));
  }
  stretchAcrossPortable(row, plan, static_cast<std::uint32_t>(columns), out);
}

// The same blend sixteen pixels at a time, for processors with AVX-512's 16-bit operations.
__attribute__((target("avx512f,avx512bw"))) inline __m512i blendThirtyTwo(__m512i upper,
                                                                          __m512i lower,
                                                                          __m512i scaled,
                                                                          __m512i offset) {
  const __m512i difference =
      _mm512_xor_si512(_mm512_sub_epi16(lower, upper), _mm512_set1_epi16(-32768));
  const __m512i step = _mm512_sub_epi16(_mm512_mulhi_epu16(difference, scaled), offset);
  return _mm512_srli_epi16(_mm512_add_epi16(upper, step), weightShift);
}

__attribute__((target("avx512f,avx512bw"))) void blendDownAvx512(const std::int16_t* top,
                                                                 const std::int16_t* bottom,
                                                                 int weight, std::uint32_t count,
                                                                 std::uint32_t* out) {
  const DownWeights down = downWeights(top, bottom, weight);
  std::uint32_t x = 0;
  while (x < count && reinterpret_cast<std::uintptr_t>(out + x) % 64 != 0) {
    ++x;
  }
  blendDownPortable(top, bottom, down.weight, 0, x, out);
  const __m512i scaled = _mm512_set1_epi16(down.scaled);
  const __m512i offset = _mm512_set1_epi16(down.offset);
  // Packing works within 128-bit lanes: the eight quarters put back in order.
  alignas(64) static constexpr std::int64_t quarters[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  const __m512i order = _mm512_load_si512(quarters);
  for (; x + 16 <= count; x += 16) {
    const auto* upper = reinterpret_cast<const __m512i*>(top + x * 4);
    const auto* lower = reinterpret_cast<const __m512i*>(bottom + x * 4);
    const __m512i first =
        blendThirtyTwo(_mm512_loadu_si512(upper), _mm512_loadu_si512(lower), scaled, offset);
    const __m512i second = blendThirtyTwo(_mm512_loadu_si512(upper + 1),
                                          _mm512_loadu_si512(lower + 1), scaled, offset);
    const __m512i bytes = _mm512_permutexvar_epi64(order, _mm512_packus_epi16(first, second));
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), bytes);
  }
  blendDownPortable(top, bottom, down.weight, x, count, out);
}

#pragma GCC diagnostic pop

bool hasAvx512Words() {
  static const bool words = isaAtLeast(Isa::AVX512) && __builtin_cpu_supports("avx512bw");
  return words;
}

bool hasAvx2() {
  static const bool avx2 = isaAtLeast(Isa::AVX2);
  return avx2;
}

void finishStreamedRows() {
  _mm_sfence();  // the streamed rows are visible before the call returns
}

#else

bool hasAvx2() {
  return false;
}

bool hasAvx512Words() {
  return false;
}

void finishStreamedRows() {}

#endif

void stretchAcross(const std::uint8_t* row, const StretchPlan& plan,
                   [[maybe_unused]] TexelPair* room, std::int16_t* out) {
#if defined(__x86_64__)
  if (hasAvx512Words()) {
    if (!plan.eightColumns.empty()) {
      stretchAcrossWidenedAvx512(row, plan, room, out);
    } else {
      stretchAcrossAvx512(row, plan, room, out);
    }
    return;
  }
  if (hasAvx2()) {
    if (!plan.fourColumns.empty()) {
      stretchAcrossWidenedAvx2(row, plan, room, out);
    } else {
      stretchAcrossAvx2(row, plan, room, out);
    }
    return;
  }
#endif
  stretchAcrossPortable(row, plan, 0, out);
}

void blendDown(const std::int16_t* top, const std::int16_t* bottom, int weight, std::uint32_t count,
               std::uint32_t* out) {
#if defined(__x86_64__)
  if (hasAvx512Words()) {
    blendDownAvx512(top, bottom, weight, count, out);
    return;
  }
  if (hasAvx2()) {
    blendDownAvx2(top, bottom, weight, count, out);
    return;
  }
#endif
  blendDownPortable(top, bottom, weight, 0, count, out);
}

// The last two picture rows stretched across, kept while window rows go down; consecutive
// window rows mostly blend the same two. Each picture row is made once per block of window
// rows that uses it.
class AcrossRows {
 public:
  AcrossRows(const PictureRows& picture, const StretchPlan& plan)
      : picture_(picture),
        plan_(plan),
        room_(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{picture.width()} * 4)),
        // Also holds the row widened to 16 bits, read eight texels at a time from any of
        // its texels but the last: room for 4 texels more than the row's (set to 0).
        pairs_(std::make_unique<TexelPair[]>(picture.width() + 2)),
        values_{std::make_unique_for_overwrite<std::int16_t[]>(plan.columns.size() * 4),
                std::make_unique_for_overwrite<std::int16_t[]>(plan.columns.size() * 4)} {}

  // The stretched rows `top` and `bottom`, made where not already held.
  std::array<const std::int16_t*, 2> pair(std::uint32_t top, std::uint32_t bottom) {
    const std::size_t upper = slotFor(top, bottom);
    const std::size_t lower = slotFor(bottom, top);
    return {values_[upper].get(), values_[lower].get()};
  }

 private:
  // The slot holding picture row `row`, made in the slot that does not hold `keep`.
  std::size_t slotFor(std::uint32_t row, std::uint32_t keep) {
    for (std::size_t slot = 0; slot < 2; ++slot) {
      if (held_[slot] == row) {
        return slot;
      }
    }
    const std::size_t slot = held_[0] == keep ? 1 : 0;
    stretchAcross(picture_.row(row, room_.get()), plan_, pairs_.get(), values_[slot].get());
    held_[slot] = row;
    return slot;
  }

  const PictureRows& picture_;
  const StretchPlan& plan_;
  // Left unset: every value is written before it is read.
  std::unique_ptr<std::uint8_t[]> room_;
  std::unique_ptr<TexelPair[]> pairs_;
  std::array<std::unique_ptr<std::int16_t[]>, 2> values_;
  std::array<std::uint32_t, 2> held_{std::numeric_limits<std::uint32_t>::max(),
                                     std::numeric_limits<std::uint32_t>::max()};
};

// A window row of a layout whose channels do not sit in bytes of their own: made with the
// picture's channel order, then each pixel's channels placed.
void repackRow(std::uint32_t* out, std::uint32_t count, const PixelLayout& layout) {
  for (std::uint32_t x = 0; x < count; ++x) {
    const std::uint32_t rgba = out[x];
    out[x] = packPixel(rgba & 0xFFu, rgba >> 8 & 0xFFu, rgba >> 16 & 0xFFu, layout);
  }
}

}  // namespace

void stretchBilinear(const Image8& image, const WindowPixels& window) {
  if (drawable(image, window)) {
    stretchBilinear(ImageRows(image), window);
  }
}

void stretchBilinear(const PictureRows& picture, const WindowPixels& window) {
  if (!drawable(picture, window)) {
    return;
  }
  const StretchPlan plan = planFor(picture.width(), window);
  const std::vector<Tap> rows = tapsFor(window.height, picture.height());
  tbb::parallel_for(
      tbb::blocked_range<std::uint32_t>(0, window.height, tuning::windowStretchRowBlock),
      [&](const tbb::blocked_range<std::uint32_t>& range) {
        AcrossRows across(picture, plan);
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
          const auto [top, bottom] = across.pair(rows[y].first, rows[y].second);
          std::uint32_t* out = windowRow(window, y);
          blendDown(top, bottom, rows[y].weight, window.width, out);
          if (!plan.wholeBytes) {
            repackRow(out, window.width, window.layout);
          }
        }
        finishStreamedRows();
      });
}

void stretchBilinearReference(const Image8& image, const WindowPixels& window) {
  if (!drawable(image, window)) {
    return;
  }
  const auto texel = [&](std::uint32_t x, std::uint32_t y, int channel) {
    return static_cast<double>(image.rgba[(std::size_t{y} * image.width + x) * 4 + channel]);
  };
  for (std::uint32_t y = 0; y < window.height; ++y) {
    const Tap row = tapFor(y, window.height, image.height);
    const double wy = static_cast<double>(row.weight) / weightOne;
    for (std::uint32_t x = 0; x < window.width; ++x) {
      const Tap column = tapFor(x, window.width, image.width);
      const double wx = static_cast<double>(column.weight) / weightOne;
      std::uint32_t channels[3];
      for (int c = 0; c < 3; ++c) {
        const double upper = texel(column.first, row.first, c) * (1.0 - wx) +
                             texel(column.second, row.first, c) * wx;
        const double lower = texel(column.first, row.second, c) * (1.0 - wx) +
                             texel(column.second, row.second, c) * wx;
        channels[c] = static_cast<std::uint32_t>(std::lround(upper * (1.0 - wy) + lower * wy));
      }
      windowRow(window, y)[x] = packPixel(channels[0], channels[1], channels[2], window.layout);
    }
  }
}

}  // namespace softgpu
