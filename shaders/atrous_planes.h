#pragma once
// How an a-trous filter pass reads its images: each row of the three images (colour, normal,
// world position) as nine planes of floats, alpha left out, with margins holding the texels
// the taps find past the edges. Templates for the lanes of each instruction-set path; the
// filter's turns read their rows with them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shaders/atrous_filter_image.h"
#include "softgpu/memory/half.h"
#include "softgpu/shading/texture_view.h"

namespace shaders::atrous {

inline constexpr float largestHalf = 65504.0f;

inline int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

inline int roundUp(int value, int multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// How a pass lays out what it reads. Each row of the images becomes nine planes (colour,
// normal, position; x, y, z each), `stride` floats apart, and each plane reaches `margin`
// texels past both edges, holding the texels the taps find there when they wrap around the
// image; past that, zeros up to the stride.
struct Layout {
  int width = 0;
  int height = 0;
  int step = 1;
  int margin = 2;
  int stride = 0;
};

// Fills the `margin` values before and after `width` values of a plane (from `at` on) with
// the values they stand for, wrapping around the plane's width.
void fillMargins(float* at, int width, int margin);

// How an image is read into planes: colours as the per-pixel form reads them when `shown` is
// set, and every channel times `scale`.
struct ImageReading {
  bool shown = false;
  float scale = 1.0f;
};

// Colours as the per-pixel form reads them: not-a-number as black, infinity as the largest
// half float.
inline float shownChannel(float value) {
  return std::isnan(value) ? 0.0f : std::min(value, largestHalf);
}

#if defined(__x86_64__)
// Splits `count` half-float texels (a multiple of 16) into three planes of floats, alpha left
// out: four conversions give 16 texels of four channels, and shuffles gather each channel's 16
// values. Only the conversion is an intrinsic (its zero-masking form with every lane set: the
// plain one starts from an undefined register, which GCC 12 warns of as uninitialised).
void splitHalfTexelsAvx512(const std::byte* texels, int count, ImageReading reading,
                           float* const planes[3]);
#endif

// Texels 0 .. width - 1 of row y of an image into three planes (`to`, `stride` floats apart),
// read as `reading` says. `texels` has room for four floats per texel.
template <int Lanes>
inline void splitRow(const softgpu::TextureView& image, int y, int width, ImageReading reading,
                     float* texels, float* to, int stride) {
  float* const planes[3] = {to, to + stride, to + 2 * stride};
  const bool halves = image.format == softgpu::Format::R16G16B16A16_FLOAT &&
                      static_cast<int>(image.width) >= width && static_cast<int>(image.height) > y;
  const std::byte* row = image.texels + std::size_t{image.rowPitch} * static_cast<std::size_t>(y);
  int done = 0;
#if defined(__x86_64__)
  if (Lanes == 16 && halves) {
    done = width / 16 * 16;
    splitHalfTexelsAvx512(row, done, reading, planes);
  }
#endif
  const int rest = width - done;
  if (halves) {
    softgpu::halfBytesToFloats(row + static_cast<std::size_t>(done) * 8, texels,
                               static_cast<std::size_t>(rest) * 4);
  } else {
    for (int i = 0; i < rest; ++i) {
      const core::Float4 texel = softgpu::loadTexel(image, static_cast<std::uint32_t>(done + i),
                                                    static_cast<std::uint32_t>(y));
      float* into = texels + i * 4;
      into[0] = texel.x;
      into[1] = texel.y;
      into[2] = texel.z;
      into[3] = texel.w;
    }
  }
  for (int c = 0; c < 3; ++c) {
    float* __restrict plane = planes[c] + done;
    for (int i = 0; i < rest; ++i) {
      const float value = texels[i * 4 + c];
      plane[i] = (reading.shown ? shownChannel(value) : value) * reading.scale;
    }
  }
}

// Reads row y of the three images into nine planes from `row` on, with margins (the zeros
// past them are left as they are).
template <int Lanes>
[[gnu::always_inline]] inline void readRow(const AtrousSources& sources, const Layout& layout,
                                           const ImageReading* readings, int y, float* row) {
  thread_local std::vector<float> texels;
  texels.resize(static_cast<std::size_t>(layout.width) * 4);
  const softgpu::TextureView* const views[3] = {&sources.render, &sources.normal, &sources.world};
  const int width = layout.width;
  const int margin = layout.margin;
  const int stride = layout.stride;
  for (int image = 0; image < 3; ++image) {
    splitRow<Lanes>(*views[image], y, width, readings[image], texels.data(),
                    row + image * 3 * stride + margin, stride);
  }
  for (int plane = 0; plane < 9; ++plane) {
    fillMargins(row + plane * stride + margin, width, margin);
  }
}

}  // namespace shaders::atrous
