/*
 * Computes the rectangle a picture covers in a window, either the whole window or the largest
 * centred fit. placePicture answers for an empty picture first, so the fit never divides by zero.
 */
#include "softgpu/presentation/picture_placement.h"

#include <algorithm>

namespace softgpu {
namespace {

// a * b / c rounded to the nearest integer, without overflow for 32-bit sizes.
std::uint32_t scaleRounded(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint64_t product = std::uint64_t{a} * b;
  // Adding half the divisor rounds to nearest, with halves going up.
  return static_cast<std::uint32_t>((product + c / 2) / c);
}

PictureRect fitKeepingShape(std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                            std::uint32_t windowWidth, std::uint32_t windowHeight) {
  PictureRect rect;
  // Cross-multiplying compares the two aspect ratios exactly, without a division.
  const bool windowWider =
      std::uint64_t{windowWidth} * pictureHeight > std::uint64_t{windowHeight} * pictureWidth;
  if (windowWider) {
    rect.height = windowHeight;
    rect.width = std::min(windowWidth, scaleRounded(windowHeight, pictureWidth, pictureHeight));
  } else {
    rect.width = windowWidth;
    rect.height = std::min(windowHeight, scaleRounded(windowWidth, pictureHeight, pictureWidth));
  }
  // The size never exceeds the window, so these unsigned differences cannot wrap. A 1920x1080
  // picture in a 1000x1000 window gets height 563 (from 562.5) and y = 218, leaving 219 rows
  // below.
  rect.x = (windowWidth - rect.width) / 2;
  rect.y = (windowHeight - rect.height) / 2;
  return rect;
}

}  // namespace

PictureRect placePicture(std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                         std::uint32_t windowWidth, std::uint32_t windowHeight, Scaling scaling) {
  if (pictureWidth == 0 || pictureHeight == 0) {
    return {0, 0, windowWidth, windowHeight};
  }
  if (scaling == Scaling::ASPECT_RATIO_STRETCH) {
    return fitKeepingShape(pictureWidth, pictureHeight, windowWidth, windowHeight);
  }
  return {0, 0, windowWidth, windowHeight};
}

}  // namespace softgpu
