// The filter's row form against its per-pixel form on a real frame, pass by pass, on whichever
// instruction-set path GLOWROOM_ISA chooses, and the exponential the row form weighs its taps
// with against std::exp2.
//
// The row form computes a tap's weight as one power of 2 of the sum of its exponents, by a
// polynomial within 2e-7 relative of the exact value, and adds its sums in another order:
// its colours differ from the per-pixel form's by a few parts in 10^7. Written to the
// half-float target (steps of 2^-10 relative) they round to the same half, or to its
// neighbour where the exact value lies that close to the midpoint between two halves. So
// each pass, from the same input, must give the per-pixel form's texels or ones a single
// half-float step away, and those only rarely.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "passes/denoise_step.h"
#include "shaders/atrous_filter_rows.h"
#include "show/frame.h"
#include "softgpu/processor/isa.h"
#include "softgpu/raster/rasterizer.h"
#include "tests/show/loaded_show.h"

namespace show_test {
namespace {

// The statue in the middle of the room, the letters in flight, the screens behind.
constexpr float statueTime = 70.0f;

std::vector<std::uint16_t> halvesOf(const softgpu::Resource& resource) {
  const auto bytes = resource.memory();
  std::vector<std::uint16_t> halves(bytes.size() / 2);
  std::memcpy(halves.data(), bytes.data(), halves.size() * 2);
  return halves;
}

// Halves in the order of their values: the distance of two is the number of half-float steps
// between them.
int orderOf(std::uint16_t half) {
  const int magnitude = half & 0x7fff;
  return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

struct Comparison {
  int largestSteps = 0;       // between a texel's channels in the two pictures
  std::size_t differing = 0;  // channels that differ at all
  std::size_t changed = 0;    // channels the pass changed from its input
  std::size_t channels = 0;   // red, green and blue of every texel
};

Comparison compare(const std::vector<std::uint16_t>& input, const std::vector<std::uint16_t>& fast,
                   const std::vector<std::uint16_t>& reference) {
  Comparison result;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (i % 4 == 3) {
      continue;  // alpha, 1 in both
    }
    const int steps = std::abs(orderOf(fast[i]) - orderOf(reference[i]));
    result.largestSteps = std::max(result.largestSteps, steps);
    result.differing += steps != 0 ? 1 : 0;
    result.changed += input[i] != reference[i] ? 1 : 0;
    ++result.channels;
  }
  return result;
}

class DenoiseForms : public ::testing::Test {
 protected:
  void TearDown() override {
    softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
  }

  // Draws the frame at the statue's time, which leaves the ray-traced colour, normal and
  // position copies the filter reads.
  static void drawStatueFrame(LoadedShow& show) { ASSERT_TRUE(show.drawFrameAt(statueTime)); }

  // Draws filter pass `pass` alone and gives the texels it wrote.
  static std::vector<std::uint16_t> drawPass(LoadedShow& show, std::size_t pass,
                                             softgpu::PixelProgramForm form) {
    softgpu::setPixelProgramForm(form);
    show.state.frameLists.clear();
    gpu::resetFrameAllocator(show.state.gpu);
    const passes::ScreenFrame frame{show.state.gpu, show.state.frameLists, show.state.screenQuad,
                                    statueTime};
    const gpu::RenderTexture& target = passes::drawDenoisePass(
        frame, show.state.content.passes, show.state.content.denoiseTargets, pass);
    gpu::executeCommandLists(show.state.gpu, show.state.frameLists);
    gpu::waitForGpu(show.state.gpu);
    return halvesOf(*target.color);
  }
};

TEST_F(DenoiseForms, EachPassOfTheRowFormIsWithinAHalfStepOfThePerPixelForm) {
  LoadedShow show;
  show.state.denoise = true;
  show.load();
  drawStatueFrame(show);
  ASSERT_TRUE(show.validationReports.empty());

  // Pass 0 reads the colour copy, each later pass what the per-pixel form wrote before it:
  // the row form runs first, so that the target keeps the reference for the next pass.
  std::vector<std::uint16_t> input = halvesOf(*show.state.content.outputCopies[0].color);
  for (std::size_t pass = 0; pass < passes::denoisePassCount; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass) + " on the " + softgpu::isaName() + " path");
    const std::vector<std::uint16_t> fast =
        drawPass(show, pass, softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
    const std::vector<std::uint16_t> reference =
        drawPass(show, pass, softgpu::PixelProgramForm::PER_PIXEL);
    ASSERT_EQ(fast.size(), reference.size());
    ASSERT_EQ(input.size(), reference.size());
    const Comparison result = compare(input, fast, reference);
    std::printf(
        "pass %zu: %zu of %zu channels one half step from the per-pixel form's, "
        "largest %d; the pass changed %zu\n",
        pass, result.differing, result.channels, result.largestSteps, result.changed);
    EXPECT_LE(result.largestSteps, 1);
    EXPECT_LT(result.differing, result.channels / 1000);
    // The pass filters the picture: the comparison covers real work.
    EXPECT_GT(result.changed, result.channels / 10);
    input = reference;
  }
  EXPECT_TRUE(show.validationReports.empty());
}

// Exponents from 0 down past the clamp, in steps that are not powers of 2 so that every
// fractional part comes by, and the powers of 2 themselves.
TEST(DenoiseExponential, PowersOfTwoWithinTwoTenMillionthsOfStdExp2) {
  std::vector<float> exponents;
  for (int i = 0; i <= 2'000'000; ++i) {
    exponents.push_back(-64.0f * static_cast<float>(i) / 2'000'000.0f);
  }
  for (int n = 0; n <= 64; ++n) {
    exponents.push_back(-static_cast<float>(n));
  }
  exponents.push_back(-1e-30f);
  std::vector<float> powers(exponents.size());
  shaders::exp2OfNonPositive(exponents, powers);
  double largest = 0.0;
  float worst = 0.0f;
  for (std::size_t i = 0; i < exponents.size(); ++i) {
    const double exact = std::exp2(static_cast<double>(exponents[i]));
    const double relative = std::abs(static_cast<double>(powers[i]) - exact) / exact;
    if (relative > largest) {
      largest = relative;
      worst = exponents[i];
    }
  }
  std::printf("largest relative error %.3g at %.9g on the %s path\n", largest,
              static_cast<double>(worst), softgpu::isaName());
  EXPECT_LT(largest, 2e-7) << "at " << worst;
  EXPECT_EQ(powers.back(), 1.0f);
}

TEST(DenoiseExponential, BelowTheClampStaysAtTwoToTheMinus64) {
  const std::vector<float> exponents = {-64.0f,  -64.5f, -65.0f,   -126.0f,
                                        -150.0f, -1e30f, -INFINITY};
  std::vector<float> powers(exponents.size());
  shaders::exp2OfNonPositive(exponents, powers);
  for (std::size_t i = 0; i < exponents.size(); ++i) {
    EXPECT_EQ(powers[i], std::ldexp(1.0f, -64)) << "at " << exponents[i];
  }
}

}  // namespace
}  // namespace show_test
