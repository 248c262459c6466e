// Texel loads and filtered sampling through static samplers, on a 2 x 2 BGRA8 image.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "softgpu/texture_view.h"

namespace {

using softgpu::Filter;
using softgpu::TextureAddressMode;

// Red channel 0, 60, 120, 180 (as BGRA bytes), rows top first.
constexpr std::array<std::uint8_t, 16> texels{0, 0, 0,   255, 0, 0, 60,  255,
                                              0, 0, 120, 255, 0, 0, 180, 255};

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
  EXPECT_NEAR(value.x * 255.0f, c.red, 1e-3);
  EXPECT_FLOAT_EQ(value.w, 1.0f);
}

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
  EXPECT_EQ(softgpu::loadTexel(view(), 2, 0).w, 0.0f);
  EXPECT_EQ(softgpu::loadTexel(view(), 1, 1).x * 255.0f, 180.0f);
}

}  // namespace
