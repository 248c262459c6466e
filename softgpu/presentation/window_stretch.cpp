#include "softgpu/presentation/window_stretch.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace softgpu {
namespace {

// Filter weights in 1/128 steps: a vertical blend of two 8-bit values stays below 2^15, so
// the horizontal blend multiplies and adds pairs of 16-bit lanes in one instruction.
constexpr int weightOne = 128;
constexpr int weightShift = 7;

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

std::uint32_t* windowRow(const WindowPixels& window, std::uint32_t y) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::byte*>(window.pixels) +
                                          y * window.pitchBytes);
}

#if defined(__x86_64__)

// A pixel's four filtered channels, red, green, blue, alpha, in 32-bit lanes.
[[gnu::always_inline]] inline __m128i filterColumn(const std::int16_t* blended, const Tap& column) {
  const __m128i left =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&blended[column.first * 4]));
  const __m128i right =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&blended[column.second * 4]));
  const __m128i weights = _mm_set1_epi32(column.weight << 16 | (weightOne - column.weight));
  const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi16(left, right), weights);
  const __m128i rounding = _mm_set1_epi32(1 << (2 * weightShift - 1));
  return _mm_srai_epi32(_mm_add_epi32(sums, rounding), 2 * weightShift);
}

// The horizontal blend of a row, four pixels at a time. `Order` moves the channels to the
// window's byte order (lane k to the pixel's byte k); the fourth byte is set to 255.
// The horizontal blend of a row, four pixels at a time. `Order` moves the channels to the
// window's byte order (lane k to the pixel's byte k); the fourth byte is set to 255. The row
// is written past the caches: the window system reads it, not this thread.
template <int Order>
void filterRow(const std::int16_t* blended, const std::vector<Tap>& columns, std::uint32_t* out,
               const PixelLayout& layout) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFFu << alphaShift(layout)));
  const auto pixel = [&](std::uint32_t x) {
    const __m128i c = _mm_shuffle_epi32(filterColumn(blended, columns[x]), Order);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
    out[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(bytes, alpha)));
  };
  const auto width = static_cast<std::uint32_t>(columns.size());
  std::uint32_t x = 0;
  for (; x < width && reinterpret_cast<std::uintptr_t>(out + x) % 16 != 0; ++x) {
    pixel(x);
  }
  for (; x + 4 <= width; x += 4) {
    const __m128i c0 = _mm_shuffle_epi32(filterColumn(blended, columns[x]), Order);
    const __m128i c1 = _mm_shuffle_epi32(filterColumn(blended, columns[x + 1]), Order);
    const __m128i c2 = _mm_shuffle_epi32(filterColumn(blended, columns[x + 2]), Order);
    const __m128i c3 = _mm_shuffle_epi32(filterColumn(blended, columns[x + 3]), Order);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(bytes, alpha));
  }
  for (; x < width; ++x) {
    pixel(x);
  }
}

// Any other layout: each pixel's channels placed one by one.
void filterRowAnyLayout(const std::int16_t* blended, const std::vector<Tap>& columns,
                        std::uint32_t* out, const PixelLayout& layout) {
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const __m128i c = filterColumn(blended, columns[x]);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
    const auto rgba = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    out[x] = packPixel(rgba & 0xFFu, rgba >> 8 & 0xFFu, rgba >> 16 & 0xFFu, layout);
  }
}

#else

// One channel of a pixel, filtered as filterColumn does in its lanes.
std::uint32_t filterChannel(const std::int16_t* blended, const Tap& column, int channel) {
  const int sum = blended[column.first * 4 + channel] * (weightOne - column.weight) +
                  blended[column.second * 4 + channel] * column.weight;
  const int value = (sum + (1 << (2 * weightShift - 1))) >> (2 * weightShift);
  return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

// The portable form of the filter above, for every layout.
void filterRowAnyLayout(const std::int16_t* blended, const std::vector<Tap>& columns,
                        std::uint32_t* out, const PixelLayout& layout) {
  for (std::size_t x = 0; x < columns.size(); ++x) {
    out[x] = packPixel(filterChannel(blended, columns[x], 0), filterChannel(blended, columns[x], 1),
                       filterChannel(blended, columns[x], 2), layout);
  }
}

#endif

// One window row: the two source rows blended into 16-bit values, then each pixel's two
// texels of that blend.
void stretchRow(const Image8& image, const WindowPixels& window, const std::vector<Tap>& columns,
                const Tap& row, std::vector<std::int16_t>& blended, std::uint32_t y) {
  const std::size_t values = std::size_t{image.width} * 4;
  const std::uint8_t* top = image.rgba.data() + row.first * values;
  const std::uint8_t* bottom = image.rgba.data() + row.second * values;
  for (std::size_t i = 0; i < values; ++i) {
    blended[i] =
        static_cast<std::int16_t>(top[i] * (weightOne - row.weight) + bottom[i] * row.weight);
  }
  std::uint32_t* out = windowRow(window, y);
  const PixelLayout& layout = window.layout;
#if defined(__x86_64__)
  if (layout.redShift == 16 && layout.greenShift == 8 && layout.blueShift == 0) {
    filterRow<_MM_SHUFFLE(3, 0, 1, 2)>(blended.data(), columns, out, layout);
    return;
  }
  if (layout.redShift == 0 && layout.greenShift == 8 && layout.blueShift == 16) {
    filterRow<_MM_SHUFFLE(3, 2, 1, 0)>(blended.data(), columns, out, layout);
    return;
  }
#endif
  filterRowAnyLayout(blended.data(), columns, out, layout);
}

}  // namespace

void stretchBilinear(const Image8& image, const WindowPixels& window) {
  if (!drawable(image, window)) {
    return;
  }
  const std::vector<Tap> columns = tapsFor(window.width, image.width);
  const std::vector<Tap> rows = tapsFor(window.height, image.height);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, window.height, 16),
                    [&](const tbb::blocked_range<std::uint32_t>& range) {
                      std::vector<std::int16_t> blended(std::size_t{image.width} * 4);
                      for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
                        stretchRow(image, window, columns, rows[y], blended, y);
                      }
#if defined(__x86_64__)
                      _mm_sfence();  // the streamed rows are visible before the call returns
#endif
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
