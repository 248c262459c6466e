#pragma once
// Stretches a presented picture over a window's pixels with bilinear filtering, the way a
// display scaler shows a smaller picture full screen: each picture row stretched across once,
// each window row blended from two of those. Rows of the window are shared out over the
// cores.

#include <cstddef>
#include <cstdint>

#include "softgpu/presentation/surface.h"

namespace softgpu {

// Where a 32-bit window pixel keeps its 8-bit channels, as bit offsets; the fourth byte is
// set to 255.
struct PixelLayout {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
};

struct WindowPixels {
  std::uint32_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t pitchBytes = 0;
  PixelLayout layout;
};

// Texel centres map onto pixel centres; samples beyond the picture's edge take the edge.
void stretchBilinear(const Image8& image, const WindowPixels& window);
// The same from rows made on demand: each picture row is made where it is stretched across.
void stretchBilinear(const PictureRows& picture, const WindowPixels& window);

// The same picture one pixel at a time in floating point: the reference for tests. Weights
// are rounded as stretchBilinear rounds them and every sum is exact, so the two give the
// same pixels.
void stretchBilinearReference(const Image8& image, const WindowPixels& window);

}  // namespace softgpu
