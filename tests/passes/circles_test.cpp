// The circles background on effect target 1: which rings are drawn at a given time, in which
// colours, and the metaballs.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "core/render_size.h"
#include "passes/screen_backgrounds.h"
#include "passes_fixture.h"
#include "texels.h"

namespace passes_test {
namespace {

constexpr float N = 12.0f;

// Ring i at show time t: radius 2 * fmod(t/2 - i/12, 1) with the dividend's sign, colour
// (i, 12 - i, 18 - i) mod 12 / 12 times the radius.
float ringRadius(int i, float time) {
  const float x = 0.5f * time - static_cast<float>(i) / N;
  return (x - std::trunc(x)) * 2.0f;
}

core::Float4 ringColour(int i, float time) {
  const float fi = static_cast<float>(i);
  const float r = ringRadius(i, time);
  return {std::fmod(fi, N) / N * r, std::fmod(N - fi, N) / N * r,
          std::fmod(1.5f * N - fi, N) / N * r, 0.0f};
}

bool isGrey(const core::Float4& c) {
  return c.x == c.y && c.y == c.z;
}

class CirclesTest : public PassesFixture {
 protected:
  void drawAt(float time) {
    passes::drawScreenBackgrounds(frameAt(time), passes, effectTargets, timeBuffer);
    submitFrame();
  }
  core::Float4 texel(int x, int y) const { return readTexel(*effectTargets[1].color, x, y); }
};

TEST_F(CirclesTest, NoRingAtTimeZeroOnlyBlackAndWhiteMetaballs) {
  drawAt(0.0f);
  int notGrey = 0;
  for (int y = 0; y < core::renderHeight; ++y) {
    for (int x = 0; x < core::renderWidth; ++x) {
      notGrey += isGrey(texel(x, y)) ? 0 : 1;
    }
  }
  EXPECT_EQ(notGrey, 0);
  EXPECT_TRUE(nearlyEqualRgb(texelAtUv(*effectTargets[1].color, 0.5f, 0.2f), {0, 0, 0, 0}));
  // The first ball's centre at time 0 is (0.6, 0.9): its field is strongest there.
  EXPECT_TRUE(nearlyEqualRgb(texelAtUv(*effectTargets[1].color, 0.6f, 0.9f), {1, 1, 1, 0}));
}

struct RingCase {
  float time;
  int drawnRings;  // rings 0 .. drawnRings - 1 have a positive radius
};

void PrintTo(const RingCase& c, std::ostream* out) {
  *out << "t = " << c.time << " s, " << c.drawnRings << " rings drawn";
}

class RingsTest : public CirclesTest, public ::testing::WithParamInterface<RingCase> {};

// Every coloured texel belongs to a ring whose turn has come. The metaballs may hide the
// newest rings, but some ring always shows.
TEST_P(RingsTest, OnlyRingsWhoseTurnHasComeAreDrawn) {
  const auto [time, drawnRings] = GetParam();
  drawAt(time);
  std::set<int> seen;
  int unexplained = 0;
  for (int y = 0; y < core::renderHeight; ++y) {
    for (int x = 0; x < core::renderWidth; ++x) {
      const core::Float4 c = texel(x, y);
      if (isGrey(c)) {
        continue;
      }
      std::optional<int> ring;
      for (int i = 0; i < drawnRings; ++i) {
        if (nearlyEqualRgb(c, ringColour(i, time))) {
          ring = i;
        }
      }
      if (ring) {
        seen.insert(*ring);
      } else {
        ++unexplained;
      }
    }
  }
  EXPECT_EQ(unexplained, 0);
  EXPECT_FALSE(seen.empty());
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, RingsTest,
                         ::testing::Values(RingCase{0.5f, 3}, RingCase{1.0f, 6}, RingCase{1.5f, 9}),
                         [](const ::testing::TestParamInfo<RingCase>& c) {
                           return "at" + std::to_string(static_cast<int>(c.param.time * 10)) +
                                  "tenths";
                         });

}  // namespace
}  // namespace passes_test
