// Presented pictures stretched over a window's pixels: the two-pass form against the
// per-pixel reference, pixel for pixel; the window's channel layouts; a picture shown at its
// own size.

#include "softgpu/presentation/window_stretch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using softgpu::Image8;
using softgpu::PixelLayout;
using softgpu::WindowPixels;

// A fixed seed gives the same picture on every run, so a failing pixel can be reproduced. Four
// bytes per texel, the fourth random too.
Image8 randomImage(std::uint32_t width, std::uint32_t height, unsigned seed) {
  Image8 image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::mt19937 random(seed);
  for (auto& value : image.rgba) {
    value = static_cast<std::uint8_t>(random());
  }
  return image;
}

// The view points into the pixels of this same object, so a copied Window would still draw into
// the original's buffer.
struct Window {
  std::vector<std::uint32_t> pixels;
  WindowPixels view;

  // Rows padded by three pixels, as window systems pad them.
  Window(std::uint32_t width, std::uint32_t height, PixelLayout layout)
      : pixels(std::size_t{width + 3} * height, 0x12345678u) {
    // The view takes its row pitch in bytes while at() steps in pixels: a window 6 wide has rows
    // of 9 pixels, 36 bytes.
    view = {pixels.data(), width, height, std::size_t{width + 3} * 4, layout};
  }
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    return pixels[std::size_t{y} * (view.width + 3) + x];
  }
};

int channelOf(std::uint32_t pixel, int shift) {
  return static_cast<int>(pixel >> shift & 0xFFu);
}

// The two common orders and red in the top byte.
const PixelLayout layouts[] = {{16, 8, 0}, {0, 8, 16}, {24, 16, 8}};

TEST(WindowStretch, EqualsThePerPixelReferenceAtEverySize) {
  struct Case {
    std::uint32_t imageWidth, imageHeight, windowWidth, windowHeight;
  };
  // Enlarging, shrinking, the same size, a single texel or row, and one axis stretched while the
  // other shrinks. In the last case row 192 falls at 192.5 * 2 / 257 - 0.5 = 0.998, and 0.998 *
  // 128 = 127.7 rounds up to 128.
  const Case cases[] = {{800, 600, 1920, 1080},
                        {800, 600, 3840, 2160},
                        {5, 3, 17, 11},
                        {64, 48, 31, 23},
                        {7, 9, 7, 9},
                        {1, 1, 9, 5},
                        {2, 1, 33, 3},
                        {3, 40, 67, 2},
                        // Row 192 lies 0.998 of the way down: a weight of a whole 128.
                        {2, 2, 5, 257}};
  // Also channels that straddle bytes, which the window's pixels are repacked for.
  const PixelLayout allLayouts[] = {layouts[0], layouts[1], layouts[2], {2, 10, 18}};
  for (const PixelLayout& layout : allLayouts) {
    for (const Case& c : cases) {
      const Image8 image = randomImage(c.imageWidth, c.imageHeight, c.windowWidth);
      Window fast(c.windowWidth, c.windowHeight, layout);
      Window reference(c.windowWidth, c.windowHeight, layout);
      softgpu::stretchBilinear(image, fast.view);
      softgpu::stretchBilinearReference(image, reference.view);
      // Counted rather than expected pixel by pixel, so a broken case prints one line and not up
      // to 3840 * 2160 of them.
      int differing = 0;
      for (std::uint32_t y = 0; y < c.windowHeight; ++y) {
        for (std::uint32_t x = 0; x < c.windowWidth; ++x) {
          differing += fast.at(x, y) != reference.at(x, y) ? 1 : 0;
        }
      }
      EXPECT_EQ(differing, 0) << c.imageWidth << "x" << c.imageHeight << " onto " << c.windowWidth
                              << "x" << c.windowHeight << ", red at bit " << layout.redShift;
    }
  }
}

TEST(WindowStretch, PutsEachChannelWhereTheWindowKeepsItAndFillsTheFourthByte) {
  // Both texels have the same colour, so any blend of them gives 200, 100, 50. Their fourth bytes,
  // 0 and 7, must not show up in the window.
  const Image8 image{2, 1, {200, 100, 50, 0, 200, 100, 50, 7}};
  for (const PixelLayout& layout : layouts) {
    Window window(6, 3, layout);
    softgpu::stretchBilinear(image, window.view);
    // The four byte shifts 0, 8, 16 and 24 add up to 48, so what the colours leave is the free
    // byte: 24 for {16, 8, 0}, 0 for {24, 16, 8}. This holds only for channels on whole bytes.
    const int alphaShift = 48 - layout.redShift - layout.greenShift - layout.blueShift;
    for (std::uint32_t x = 0; x < 6; ++x) {
      const std::uint32_t pixel = window.at(x, 1);
      EXPECT_EQ(channelOf(pixel, layout.redShift), 200);
      EXPECT_EQ(channelOf(pixel, layout.greenShift), 100);
      EXPECT_EQ(channelOf(pixel, layout.blueShift), 50);
      EXPECT_EQ(channelOf(pixel, alphaShift), 255);
    }
    // Index 6 is the first padding pixel of the top row, just past the 6 visible ones.
    EXPECT_EQ(window.pixels[6], 0x12345678u) << "the row's padding is left alone";
  }
}

TEST(WindowStretch, ShowsAPictureOfTheWindowsOwnSizeUnchanged) {
  const Image8 image = randomImage(33, 17, 3);
  Window window(33, 17, {16, 8, 0});
  softgpu::stretchBilinear(image, window.view);
  for (std::uint32_t y = 0; y < 17; ++y) {
    for (std::uint32_t x = 0; x < 33; ++x) {
      const std::uint8_t* texel = &image.rgba[(std::size_t{y} * 33 + x) * 4];
      // Spelled out for the layout {16, 8, 0} above; the top byte is full whatever the picture's
      // fourth byte holds.
      const std::uint32_t expected = 0xFF000000u | texel[0] << 16 | texel[1] << 8 | texel[2];
      ASSERT_EQ(window.at(x, y), expected) << x << ", " << y;
    }
  }
}

}  // namespace
