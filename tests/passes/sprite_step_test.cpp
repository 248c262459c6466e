// The sprite step on the back buffer: it shows effect target 1 (the second binding replaces
// the first), moved by (sin t, cos t), over the clear colour.

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "passes/sprite_step.h"
#include "passes_fixture.h"
#include "texels.h"

namespace passes_test {
namespace {

constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};
constexpr core::Float4 target0Colour{1.0f, 0.0f, 0.0f, 0.0f};
constexpr core::Float4 target1Colour{0.0f, 0.25f, 1.0f, 0.0f};

struct SpriteCase {
  const char* name;
  float time;
  int centreX;  // the sprite's centre in back-buffer pixels: clip (0.425 + sin t, 0.275 + cos t)
  int centreY;
};

void PrintTo(const SpriteCase& c, std::ostream* out) {
  *out << c.name << " (t = " << c.time << " s)";
}

// At t = pi the sprite sits low right of the centre, at t = 3 pi / 2 to the left.
const SpriteCase spriteCases[] = {
    {"belowTheCentre", std::numbers::pi_v<float>, 570, 517},
    {"leftOfTheCentre", 1.5f * std::numbers::pi_v<float>, 170, 217},
};

class SpriteStepTest : public PassesFixture, public ::testing::WithParamInterface<SpriteCase> {
 protected:
  void SetUp() override {
    PassesFixture::SetUp();
    fillTarget(effectTargets[0], [](int, int) { return target0Colour; });
    fillTarget(effectTargets[1], [](int, int) { return target1Colour; });
  }
};

TEST_P(SpriteStepTest, ShowsEffectTargetOneWhereTheOffsetsPutIt) {
  const SpriteCase& c = GetParam();
  passes::drawSprite(frameAt(c.time), passes, effectTargets, spriteOffsetBuffers, clearColour);
  submitFrame();
  const core::Float4 centre = readTexel(backBuffer(), c.centreX, c.centreY);
  EXPECT_TRUE(nearlyEqualRgb(centre, target1Colour)) << centre;
  for (const SpriteCase& other : spriteCases) {
    if (std::string(other.name) != c.name) {
      const core::Float4 elsewhere = readTexel(backBuffer(), other.centreX, other.centreY);
      EXPECT_TRUE(nearlyEqual(elsewhere, clearColour)) << elsewhere;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, SpriteStepTest, ::testing::ValuesIn(spriteCases),
                         [](const ::testing::TestParamInfo<SpriteCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
}  // namespace passes_test
