// Triangle set-up's own arithmetic: rounding screen positions to the subpixel grid without a
// library call gives exactly what std::llround gives.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "softgpu/raster/triangle_setup.h"

namespace {

TEST(TriangleSetup, RoundsToTheSubpixelGridAsLlroundDoes) {
  // Every stride-th float of either sign up to 2^28 (positions within 2^20 pixels, times
  // 256), and every value at or next to a half.
  constexpr std::uint32_t limitBits = 0x4d800000u;  // 2^28
  constexpr std::uint32_t stride = 97;
  std::uint64_t mismatches = 0;
  float first = 0.0f;
  const auto check = [&](float value) {
    if (softgpu::roundHalfAway(value) != std::llround(value)) {
      first = mismatches++ == 0 ? value : first;
    }
  };
  for (std::uint32_t bits = 0; bits < limitBits; bits += stride) {
    const float value = std::bit_cast<float>(bits);
    check(value);
    check(-value);
  }
  for (int whole = -70000; whole <= 70000; ++whole) {
    const float half = static_cast<float>(whole) + 0.5f;
    check(half);
    check(std::nextafter(half, 0.0f));
    check(std::nextafter(half, 2.0f * half));
  }
  EXPECT_EQ(mismatches, 0u) << "first at " << first;
}

}  // namespace
