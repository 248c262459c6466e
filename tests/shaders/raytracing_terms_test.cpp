// The native ray-tracing program adds each counted ray's term exactly as the HLSL text
// groups it. The text's two statements are evaluated here as written, with HLSL's
// component-wise float4 operators, on random inputs, and must agree to the bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "shaders/raytracing_terms.h"

namespace {

using core::Float4;

// HLSL's component-wise float4 arithmetic, for the text's statements below.
Float4 operator+(Float4 a, Float4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Float4 operator*(Float4 a, Float4 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
Float4 operator*(float s, Float4 a) {
  return {s * a.x, s * a.y, s * a.z, s * a.w};
}
Float4 operator*(Float4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
Float4 operator/(Float4 a, float s) {
  return {a.x / s, a.y / s, a.z / s, a.w / s};
}

bool sameBits(Float4 a, Float4 b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z) &&
         std::bit_cast<std::uint32_t>(a.w) == std::bit_cast<std::uint32_t>(b.w);
}

struct Inputs {
  Float4 accum, emit, vColor, color;
  float cos_theta, kr;
};

// Ranges of the show: sums of up to thirteen terms, emission up to 1.5 times a colour,
// kr from 0 to 1.5 (so 1 - kr may be negative), colours brought back by nested hits.
Inputs randomInputs(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto vector = [&](float scale) {
    return Float4{unit(random) * scale, unit(random) * scale, unit(random) * scale,
                  unit(random) * scale};
  };
  Inputs in;
  in.accum = vector(40.0f);
  in.vColor = vector(1.0f);
  in.emit = in.vColor * (unit(random) < 0.5f ? 0.0f : unit(random) * 1.5f);
  in.color = vector(3.0f);
  in.cos_theta = unit(random);
  in.kr = unit(random) * 1.5f;
  return in;
}

constexpr int sampleCount = 100000;

TEST(RayTracingTermsTest, BothTermsAreAddedInTheTextsOrder) {
  std::mt19937 random(20240601);
  int regroupedDiffers = 0;
  for (int n = 0; n < sampleCount; ++n) {
    const Inputs in = randomInputs(random);
    const Float4 &accum = in.accum, &emit = in.emit, &vColor = in.vColor, &color = in.color;
    const float cos_theta = in.cos_theta, kr = in.kr;
    const float p = 1.0f / (2.0f * 3.14159264f);

    // The two statements of the text, as written.
    const Float4 lightPoint =
        accum + (emit + (cos_theta * (1 - kr) * vColor / 3.14159264f) * color / p);
    const Float4 cone = accum + (emit + (cos_theta * kr * vColor / (2 * 3.14159264f)) * color / p);

    ASSERT_TRUE(
        sameBits(shaders::addLightPointTerm(accum, emit, cos_theta, kr, vColor, color), lightPoint))
        << "sample " << n;
    ASSERT_TRUE(sameBits(shaders::addConeTerm(accum, emit, cos_theta, kr, vColor, color), cone))
        << "sample " << n;

    // The grouping the native program once used; the inputs must be able to tell it apart.
    const Float4 regrouped =
        accum + emit + vColor * (cos_theta * (1 - kr) / 3.14159264f) * color / p;
    regroupedDiffers += sameBits(regrouped, lightPoint) ? 0 : 1;
  }
  EXPECT_GT(regroupedDiffers, sampleCount / 20);
}

}  // namespace
