// The denoised picture on real show frames: the statue's noise goes while the screens' texts
// stay sharp, and the filter's row form gives the picture its per-pixel form gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "show/frame.h"
#include "softgpu/raster/rasterizer.h"
#include "tests/show/loaded_show.h"

namespace show_test {
namespace {

// The statue in the middle of the room, the letters in flight, the screens behind.
constexpr float statueTime = 70.0f;

softgpu::Image8 renderFrame(core::RenderSize size, bool denoise) {
  LoadedShow show(size);
  show.state.denoise = denoise;
  show.load();
  const bool drawn = show.drawFrameAt(statueTime);
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(show.validationReports.empty());
  return show.surface->images.back();
}

struct Box {
  int left, top, width, height;
};

float luminance(const softgpu::Image8& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

// The mean square of the luminance's discrete Laplacian over the box: how much of the
// picture there changes from one pixel to the next.
double highFrequencyEnergy(const softgpu::Image8& image, const Box& box) {
  double sum = 0.0;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) {
      const float laplacian = 4.0f * luminance(image, x, y) - luminance(image, x - 1, y) -
                              luminance(image, x + 1, y) - luminance(image, x, y - 1) -
                              luminance(image, x, y + 1);
      sum += static_cast<double>(laplacian) * laplacian;
    }
  }
  return sum / (box.width * box.height);
}

TEST(DenoiseTest, TheStatuesNoiseGoesAndTheScreenTextsStaySharp) {
  const softgpu::Image8 raw = renderFrame(core::defaultRenderSize, false);
  const softgpu::Image8 denoised = renderFrame(core::defaultRenderSize, true);
  // At 800 x 600: the statue's shell and base, and "KELD Zurodid" on the screen at the right.
  const Box statue{350, 400, 260, 120};
  const Box text{615, 150, 140, 80};
  const double statueRatio =
      highFrequencyEnergy(denoised, statue) / highFrequencyEnergy(raw, statue);
  const double textRatio = highFrequencyEnergy(denoised, text) / highFrequencyEnergy(raw, text);
  std::printf("high-frequency energy denoised / raw: statue %.3f, text %.3f\n", statueRatio,
              textRatio);
  // What remains is the statue's outline and the edges of its shadowed parts.
  EXPECT_LT(statueRatio, 0.3);
  EXPECT_GT(textRatio, 0.8);
}

TEST(DenoiseTest, TheRowFormGivesThePerPixelFormsPicture) {
  // A smaller render size keeps the per-pixel form's run short; the frame is the same.
  const core::RenderSize size{320, 240};
  const softgpu::Image8 rows = renderFrame(size, true);
  softgpu::setPixelProgramForm(softgpu::PixelProgramForm::PER_PIXEL);
  const softgpu::Image8 perPixel = renderFrame(size, true);
  softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
  ASSERT_EQ(rows.rgba.size(), perPixel.rgba.size());
  int largest = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < rows.rgba.size(); ++i) {
    const int difference = std::abs(int{rows.rgba[i]} - int{perPixel.rgba[i]});
    largest = std::max(largest, difference);
    differing += difference != 0 ? 1 : 0;
  }
  std::printf("row form against per-pixel form: largest difference %d, %zu channels differ\n",
              largest, differing);
  // The row form's exponential and sums round otherwise: at most one step of 255.
  EXPECT_LE(largest, 1);
  EXPECT_LT(differing, rows.rgba.size() / 100);
}

}  // namespace
}  // namespace show_test
