// Triangle set-up's own arithmetic: rounding screen positions to the subpixel grid without a
// library call gives exactly what std::llround gives, and the screen corners of a block made
// four vertices at a time are those made one by one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "softgpu/raster/screen_corners.h"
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

// Vertices inside and outside each plane, on them, at halves of the subpixel grid, with w
// tiny, zero, negative, infinite or NaN, and positions far beyond any target; a count that
// leaves a remainder after the groups of four.
std::vector<softgpu::VertexOutput> awkwardVertices() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const core::Float4 positions[] = {
      {0.0f, 0.0f, 0.5f, 1.0f},
      {-1.0f, 1.0f, 0.0f, 1.0f},
      {1.0f, -1.0f, 1.0f, 1.0f},
      {0.3f, -0.7f, 0.2f, 2.0f},
      {1.5f, 0.0f, 0.5f, 1.0f},
      {0.0f, -1.5f, 0.5f, 1.0f},
      {0.0f, 0.0f, -0.1f, 1.0f},
      {0.0f, 0.0f, 1.1f, 1.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {1e-30f, 1e-30f, 1e-30f, 1e-30f},
      {0.0f, 0.0f, 0.5f, -1.0f},
      {nan, 0.0f, 0.5f, 1.0f},
      {0.0f, 0.0f, 0.5f, nan},
      {0.0f, 0.0f, 0.5f, inf},
      {inf, 0.0f, 0.5f, inf},
      {1e6f, 1e6f, 0.5f, 1e6f},
      {0.5f / 400.0f, 0.0f, 0.5f, 1.0f},
      {-0.001953125f, 0.00390625f, 0.25f, 1.0f},
      {3e-8f, -3e-8f, 1e-8f, 1e-7f},
      {0.999f, 0.999f, 0.999f, 1.0f},
      {0.1f, 0.2f, 0.3f, 0.4f},
      {-0.25f, 0.75f, 0.125f, 0.5f},
      {2.0f, 2.0f, 2.0f, 2.0f},
      // Halves of the grid in the second viewport below: -255.5 and 0.5 subpixels.
      {-1.0f + 0x1p-17f, 1.0f - 0x1p-17f, 0.5f, 1.0f},
      {-1.0f + 0x1p-16f, 1.0f - 0x3p-17f, 0.5f, 1.0f},
  };
  std::vector<softgpu::VertexOutput> vertices;
  for (const core::Float4& position : positions) {
    softgpu::VertexOutput v{};
    v.position = position;
    for (int k = 0; k < 6; ++k) {
      v.varyings[k] = 0.1f * static_cast<float>(k + 1) - position.x;
    }
    vertices.push_back(v);
  }
  return vertices;
}

TEST(TriangleSetup, ScreenCornersFourAtATimeAreThoseMadeOneByOne) {
  const std::vector<softgpu::VertexOutput> vertices = awkwardVertices();
  const softgpu::Viewport viewports[] = {{3.0f, -2.5f, 800.0f, 600.0f, 0.25f, 0.75f},
                                         {-1.0f, 0.0f, 512.0f, 512.0f, 0.0f, 1.0f}};
  for (const softgpu::Viewport& viewport : viewports) {
    for (const bool depthClip : {false, true}) {
      for (const int varyingCount : {2, 4, 6}) {
        SCOPED_TRACE("viewport " + std::to_string(viewport.width) + ", depth clip " +
                     std::to_string(depthClip) + ", varyings " + std::to_string(varyingCount));
        const std::size_t count = vertices.size();
        const auto stride = static_cast<std::size_t>(softgpu::varyingStride(varyingCount));
        std::vector<float> fourVaryings(count * stride, -1.0f);
        std::vector<float> oneVaryings(count * stride, -1.0f);
        std::vector<softgpu::ScreenCorner> four(count);
        std::vector<softgpu::ScreenCorner> one(count);
        softgpu::toScreenCorners(vertices.data(), count, viewport, depthClip, varyingCount,
                                 fourVaryings.data(), four.data());
        softgpu::toScreenCornersOneByOne(vertices.data(), count, viewport, depthClip, varyingCount,
                                         oneVaryings.data(), one.data());
        int onScreen = 0;
        for (std::size_t k = 0; k < count; ++k) {
          SCOPED_TRACE("vertex " + std::to_string(k));
          EXPECT_EQ(four[k].outside, one[k].outside);
          ASSERT_EQ(four[k].onScreen, one[k].onScreen);
          if (!one[k].onScreen) {
            continue;
          }
          ++onScreen;
          const softgpu::ScreenPoint& a = four[k].point;
          const softgpu::ScreenPoint& b = one[k].point;
          EXPECT_EQ(a.x, b.x);
          EXPECT_EQ(a.y, b.y);
          EXPECT_EQ(std::bit_cast<std::uint32_t>(a.depth), std::bit_cast<std::uint32_t>(b.depth));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(a.inverseW),
                    std::bit_cast<std::uint32_t>(b.inverseW));
          EXPECT_EQ(a.varyings, fourVaryings.data() + k * stride);
          EXPECT_EQ(std::memcmp(a.varyings, b.varyings, stride * sizeof(float)), 0);
        }
        EXPECT_GE(onScreen, 10);  // the comparison is not empty
      }
    }
  }
}

}  // namespace
