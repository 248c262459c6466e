#pragma once
// Where a presented picture lands in a window of another size, by the swap chain's scaling.

#include <cstdint>

#include "softgpu/presentation/surface.h"

namespace softgpu {

struct PictureRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// ASPECT_RATIO_STRETCH gives the largest rectangle of the picture's shape, rounded to whole
// pixels and centred (a left-over odd pixel goes to the right or bottom bar); the other
// scalings cover the window (the window surfaces do not show pictures unscaled).
PictureRect placePicture(std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                         std::uint32_t windowWidth, std::uint32_t windowHeight, Scaling scaling);

}  // namespace softgpu
