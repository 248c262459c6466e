// The render size chosen at start-up: at twice the default size the frame is the default
// picture at twice the detail, and at 16:9 the picture widens its field of view around the
// default one instead of stretching it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "show/frame.h"
#include "tests/show/loaded_show.h"

namespace show_test {
namespace {

// A close-up of a screen picture: its line grid and texts, no noisy shading.
constexpr float showTime = 20.0f;

softgpu::Image8 renderFrame(core::RenderSize size) {
  LoadedShow show(size);
  show.load();
  const bool drawn = show.drawFrameAt(showTime);
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(show.validationReports.empty());
  return show.surface->images.back();
}

// Channel c of the picture at (x, y) filtered bilinearly, x and y in its pixels.
float sampleAt(const softgpu::Image8& image, float x, float y, int c) {
  const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(image.width - 1));
  const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(image.height - 1));
  const auto x0 = static_cast<std::uint32_t>(fx);
  const auto y0 = static_cast<std::uint32_t>(fy);
  const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
  const float ax = fx - static_cast<float>(x0);
  const float ay = fy - static_cast<float>(y0);
  const auto at = [&](std::uint32_t px, std::uint32_t py) {
    return static_cast<float>(image.rgba[(std::size_t{py} * image.width + px) * 4 + c]);
  };
  return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) +
         (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

// The mean difference, in 8-bit steps, between the default picture and the part of `large`
// that covers it: the rectangle of `scale` times its size centred horizontally.
float meanDifference(const softgpu::Image8& reference, const softgpu::Image8& large, float scale) {
  const float left = (static_cast<float>(large.width) - scale * reference.width) / 2.0f;
  double total = 0.0;
  for (std::uint32_t y = 0; y < reference.height; ++y) {
    for (std::uint32_t x = 0; x < reference.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float expected = reference.rgba[(std::size_t{y} * reference.width + x) * 4 + c];
        const float seen = sampleAt(large, left + (x + 0.5f) * scale, (y + 0.5f) * scale, c);
        total += std::abs(expected - seen);
      }
    }
  }
  return static_cast<float>(total / (3.0 * reference.width * reference.height));
}

TEST(RenderSizeTest, LargerSizesShowTheDefaultPictureInMoreDetailOrAWiderField) {
  const softgpu::Image8 reference = renderFrame(core::defaultRenderSize);
  ASSERT_EQ(reference.width, 800u);
  ASSERT_EQ(reference.height, 600u);

  const softgpu::Image8 doubled = renderFrame({1600, 1200});
  ASSERT_EQ(doubled.width, 1600u);
  ASSERT_EQ(doubled.height, 1200u);
  // Edges fall on other pixels; the picture itself is the same.
  EXPECT_LT(meanDifference(reference, doubled, 2.0f), 4.0f);
  // The comparison sees a wrong picture: the same frame shifted by a tenth of its width.
  EXPECT_GT(meanDifference(reference, doubled, 1.8f), 8.0f);

  const softgpu::Image8 wide = renderFrame({1920, 1080});
  ASSERT_EQ(wide.width, 1920u);
  ASSERT_EQ(wide.height, 1080u);
  // The vertical field stays; the centre 1440 x 1080 holds the default picture.
  EXPECT_LT(meanDifference(reference, wide, 1.8f), 4.0f);
}

}  // namespace
}  // namespace show_test
