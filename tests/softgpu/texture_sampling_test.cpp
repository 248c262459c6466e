// Texel loads and filtered sampling through static samplers, on a 2 x 2 BGRA8 image; the
// format paths and the row sampler (in both its forms) against the reference sampler.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "softgpu/memory/half.h"
#include "softgpu/shading/row_sampler.h"
#include "softgpu/shading/texture_view.h"

namespace {

using softgpu::Filter;
using softgpu::TextureAddressMode;

// Red channel 0, 60, 120, 180 (as BGRA bytes), rows top first.
constexpr std::array<std::uint8_t, 16> texels{0, 0, 0,   255, 0, 0, 60,  255,
                                              0, 0, 120, 255, 0, 0, 180, 255};

// The view only points into `texels`, which lives as long as the program, so returning it by value
// is fine. The row pitch of 8 is two 4-byte texels with no padding.
softgpu::TextureView view() {
  return {reinterpret_cast<const std::byte*>(texels.data()), 2, 2, 8,
          softgpu::Format::B8G8R8A8_UNORM};
}

struct SampleCase {
  const char* name;
  Filter filter;
  TextureAddressMode address;
  float u, v;
  float red;  // expected, in bytes
};

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const SampleCase& sampleCase, std::ostream* out) {
  *out << sampleCase.name;
}

TEST_P(SampleTest, FiltersAndAddressesAsTheSamplerSays) {
  const SampleCase& c = GetParam();
  softgpu::StaticSamplerDesc sampler;
  sampler.filter = c.filter;
  sampler.addressU = c.address;
  sampler.addressV = c.address;
  const core::Float4 value = softgpu::sampleTexture(view(), sampler, c.u, c.v);
  // The sampler returns channels scaled to 0..1, so red is scaled back to bytes before comparing;
  // the tolerance allows for rounding in that conversion and in the filter weights. Alpha is 255
  // in all four texels, so weights that sum to one must give exactly 1.
  EXPECT_NEAR(value.x * 255.0f, c.red, 1e-3);
  EXPECT_FLOAT_EQ(value.w, 1.0f);
}

// Texel centres lie at 0.25 and 0.75 on both axes. At the centre the four texels weigh the same:
// (0 + 60 + 120 + 180) / 4 = 90. At u = 0 the sample falls halfway between column 0 and its left
// neighbour: wrapping takes column 1, giving (0 + 60) / 2 = 30, while clamping repeats column 0
// and gives 0. The point sample at (1.25, 1.75) wraps to (0.25, 0.75), the lower left texel, 120.
INSTANTIATE_TEST_SUITE_P(
    Samplers, SampleTest,
    ::testing::Values(SampleCase{"pointTopRight", Filter::MIN_MAG_MIP_POINT,
                                 TextureAddressMode::WRAP, 0.75f, 0.25f, 60},
                      SampleCase{"pointWrapsAround", Filter::MIN_MAG_MIP_POINT,
                                 TextureAddressMode::WRAP, 1.25f, 1.75f, 120},
                      SampleCase{"linearCentre", Filter::MIN_MAG_MIP_LINEAR,
                                 TextureAddressMode::CLAMP, 0.5f, 0.5f, 90},
                      SampleCase{"linearTexelCentre", Filter::MIN_MAG_MIP_LINEAR,
                                 TextureAddressMode::CLAMP, 0.25f, 0.75f, 120},
                      SampleCase{"anisotropicWrapsAtTheEdge", Filter::ANISOTROPIC,
                                 TextureAddressMode::WRAP, 0.0f, 0.25f, 30},
                      SampleCase{"linearClampsAtTheEdge", Filter::MIN_MAG_MIP_LINEAR,
                                 TextureAddressMode::CLAMP, 0.0f, 0.25f, 0}),
    [](const ::testing::TestParamInfo<SampleCase>& sampleCase) {
      return std::string(sampleCase.param.name);
    });

TEST(TextureView, EmptyViewAndOutsideLoadsReadZero) {
  EXPECT_EQ(softgpu::loadTexel({}, 0, 0).w, 0.0f);
  // Column 2 is the first outside, yet its byte offset, 8, still lies within the array, at the
  // start of row 1. The check must therefore be against the width; reading that opaque texel would
  // give alpha 1.
  EXPECT_EQ(softgpu::loadTexel(view(), 2, 0).w, 0.0f);
  EXPECT_EQ(softgpu::loadTexel(view(), 1, 1).x * 255.0f, 180.0f);
}

}  // namespace

namespace {

// Random texels in both formats the format paths serve, read at random coordinates inside,
// near and far outside the texture, and at non-finite ones.
struct RandomTexture {
  // The view points into this vector's buffer. Moving the struct keeps that buffer, but a copy's
  // view would still point at the original's bytes.
  std::vector<std::byte> bytes;
  softgpu::TextureView view;
};

RandomTexture randomTexture(softgpu::Format format, std::uint32_t width, std::uint32_t height,
                            std::mt19937& random) {
  RandomTexture texture;
  // Eight bytes a texel fit the 16-bit float format; BGRA8 uses half of that. At width 3 the pitch
  // is 40 bytes, of which 24 or 12 hold texels.
  const std::uint32_t rowPitch = width * 8 + 16;  // rows padded, as targets may be
  texture.bytes.resize(std::size_t{rowPitch} * height);
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  // The padding is filled too, so a read past a row's end picks up random values that can show in
  // the result. Half floats are made from finite numbers, because raw random bits would include
  // NaNs and infinities.
  for (std::size_t i = 0; i + 1 < texture.bytes.size(); i += 2) {
    const std::uint16_t bits = format == softgpu::Format::R16G16B16A16_FLOAT
                                   ? softgpu::floatToHalf(value(random))
                                   : static_cast<std::uint16_t>(random());
    std::memcpy(&texture.bytes[i], &bits, 2);
  }
  texture.view = {texture.bytes.data(), width, height, rowPitch, format};
  return texture;
}

TEST(FormatSampling, GivesTheReferenceSamplersValuesBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> inside(-0.1f, 1.1f);
  // Beyond 2^24 a float no longer holds every integer, so these coordinates have no usable
  // fraction left.
  std::uniform_real_distribution<float> far(-3e7f, 3e7f);
  const float special[] = {0.0f, 1.0f, 0.5f, std::nanf(""), INFINITY, -INFINITY, 1e-30f};
  softgpu::StaticSamplerDesc sampler;
  sampler.filter = Filter::MIN_MAG_MIP_LINEAR;
  sampler.addressU = TextureAddressMode::CLAMP;
  sampler.addressV = TextureAddressMode::CLAMP;
  for (const auto format : {softgpu::Format::R16G16B16A16_FLOAT, softgpu::Format::B8G8R8A8_UNORM}) {
    // In the 1 x 1 texture clamping makes all four neighbours the same texel; 3 x 5 has sides that
    // are not powers of two.
    for (const auto& [width, height] : {std::pair{1u, 1u}, {3u, 5u}, {64u, 32u}}) {
      const RandomTexture texture = randomTexture(format, width, height, random);
      for (int i = 0; i < 20000; ++i) {
        float u = i % 100 == 0 ? far(random) : inside(random);
        float v = inside(random);
        // The first 49 samples pair each special value with each other one: i = 10 gives u =
        // special[3], the NaN, and v = special[1], 1.0.
        if (i < 49) {
          u = special[i % 7];
          v = special[i / 7];
        }
        const core::Float4 fast = softgpu::sampleTexture(texture.view, sampler, u, v);
        const core::Float4 reference = softgpu::sampleTextureReference(texture.view, sampler, u, v);
        // Comparing bytes lets equal NaNs match and tells -0 from +0, neither of which a float
        // comparison does. ASSERT stops at the first difference instead of reporting up to 120000
        // of them.
        ASSERT_EQ(0, std::memcmp(&fast, &reference, sizeof fast))
            << "format " << static_cast<int>(format) << ", " << width << " x " << height << ", at ("
            << u << ", " << v << ")";
      }
    }
  }
}

TEST(RowSampling, GivesTheSamplersValuesBitForBitInBothForms) {
  // Runs of every length up to 64, coordinates mostly inside (where the fast paths work),
  // some beyond the edges, far away or not finite, as whole runs or single pixels of a run.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> inside(-0.05f, 1.05f);
  std::uniform_real_distribution<float> far(-3e7f, 3e7f);
  const float special[] = {std::nanf(""), INFINITY, -INFINITY, 1.0f, 0.0f};
  softgpu::StaticSamplerDesc sampler;
  sampler.filter = Filter::MIN_MAG_MIP_LINEAR;
  sampler.addressU = TextureAddressMode::CLAMP;
  sampler.addressV = TextureAddressMode::CLAMP;
  for (const auto format : {softgpu::Format::R16G16B16A16_FLOAT, softgpu::Format::B8G8R8A8_UNORM}) {
    for (const auto& [width, height] : {std::pair{1u, 1u}, {3u, 5u}, {800u, 60u}}) {
      const RandomTexture texture = randomTexture(format, width, height, random);
      for (const bool wide : {false, true}) {
        const softgpu::RowSampler rows(texture.view, sampler, wide);
        for (int run = 0; run < 2000; ++run) {
          // Lengths cycle from 1 to 64, so 2000 runs try each length at least 31 times.
          const int count = 1 + run % 64;
          float u[64];
          float v[64];
          for (int i = 0; i < count; ++i) {
            u[i] = run % 50 == 0 ? far(random) : inside(random);
            v[i] = inside(random);
            // A single odd pixel among ordinary ones must not disturb its neighbours. Run 7, for
            // example, has 8 pixels and gets special[2], negative infinity, in its last one.
            if (run % 7 == 0 && i == run % count) {
              u[i] = special[run % 5];
            }
          }
          float rgba[64 * 4];
          rows.sample(u, v, count, rgba);
          for (int i = 0; i < count; ++i) {
            // The expected value comes from sampleTexture, which the test above holds to the
            // reference sampler with this same filter and addressing.
            const core::Float4 expected = softgpu::sampleTexture(texture.view, sampler, u[i], v[i]);
            ASSERT_EQ(0, std::memcmp(&expected, rgba + i * 4, sizeof expected))
                << "format " << static_cast<int>(format) << ", " << width << " x " << height
                << (wide ? ", wide" : ", one pixel") << ", at (" << u[i] << ", " << v[i] << ")";
          }
        }
      }
    }
  }
}

}  // namespace
