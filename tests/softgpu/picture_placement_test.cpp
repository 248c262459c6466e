// Where a presented picture lands in a window: stretched over all of it, or kept to its
// shape, centred, as large as it fits.

#include "softgpu/presentation/picture_placement.h"

#include <gtest/gtest.h>

namespace {

using softgpu::PictureRect;
using softgpu::Scaling;

TEST(PicturePlacementTest, KeptToItsShapeTheLargestFittingRectangleIsCentred) {
  struct Case {
    std::uint32_t pictureWidth, pictureHeight, windowWidth, windowHeight;
    PictureRect expected;
  };
  const Case cases[] = {
      {800, 600, 1280, 720, {160, 0, 960, 720}},     // 16:9 screen: bars left and right
      {800, 600, 1280, 1024, {0, 32, 1280, 960}},    // 5:4 screen: bars above and below
      {800, 600, 800, 600, {0, 0, 800, 600}},        // the picture's own size
      {800, 600, 1600, 1200, {0, 0, 1600, 1200}},    // its own shape, larger
      {800, 600, 1000, 400, {233, 0, 533, 400}},     // 533.3 rounds down; x = 467 / 2
      {800, 600, 3840, 2160, {480, 0, 2880, 2160}},  // 4K
      {1920, 1080, 1280, 1024, {0, 152, 1280, 720}}, {800, 600, 1, 1, {0, 0, 1, 1}},
      {800, 600, 2, 1000, {0, 499, 2, 2}},  // 1.5 rounds up to 2
  };
  for (const Case& c : cases) {
    const PictureRect rect = softgpu::placePicture(c.pictureWidth, c.pictureHeight, c.windowWidth,
                                                   c.windowHeight, Scaling::ASPECT_RATIO_STRETCH);
    EXPECT_EQ(rect, c.expected) << c.windowWidth << "x" << c.windowHeight << ": " << rect.x << ", "
                                << rect.y << ", " << rect.width << "x" << rect.height;
    EXPECT_LE(rect.x + rect.width, c.windowWidth);
    EXPECT_LE(rect.y + rect.height, c.windowHeight);
  }
}

TEST(PicturePlacementTest, StretchedThePictureCoversTheWindow) {
  EXPECT_EQ(softgpu::placePicture(800, 600, 1280, 720, Scaling::STRETCH),
            (PictureRect{0, 0, 1280, 720}));
  EXPECT_EQ(softgpu::placePicture(800, 600, 1280, 720, Scaling::NONE),
            (PictureRect{0, 0, 1280, 720}));
}

}  // namespace
