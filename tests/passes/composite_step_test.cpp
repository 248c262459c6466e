// The composite step: the colour copy written upright over the whole back buffer, faded in
// after 4 s and out before 102.5 s, replacing what the sprite step drew.

#include <gtest/gtest.h>

#include <string>

#include "core/render_size.h"
#include "passes/composite_step.h"
#include "passes/sprite_step.h"
#include "passes_fixture.h"
#include "texels.h"

namespace passes_test {
namespace {

// Handed to drawSprite and not a multiple of rayTraced, so a pixel still showing it cannot pass
// for a faded copy, not even at fade 0, where black is expected.
constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};
constexpr core::Float4 rayTraced{0.8f, 0.4f, 0.2f, 0.0f};

class CompositeStepTest : public PassesFixture {
 protected:
  void SetUp() override {
    PassesFixture::SetUp();
    gpu::createRenderTexture(gpu, colourCopy, "outputCopies[0]");
  }

  // The sprite step and then the composite, as a frame draws them.
  void drawFrame(float time) {
    // Both steps take the same ScreenFrame, so one submitFrame runs the sprite and the composite
    // together. frameAt resets the frame allocator, which is why the previous frame must have been
    // submitted and waited for before this call.
    const passes::ScreenFrame frame = frameAt(time);
    passes::drawSprite(frame, passes, effectTargets, spriteOffsetBuffers, clearColour);
    passes::drawComposite(frame, passes, timeBuffer, colourCopy);
    submitFrame();
  }

  gpu::RenderTexture colourCopy;
};

struct FadeCase {
  float time;
  // Factor on the copy's red, green and blue. The cases fit a rise of (t - 4) / 4: 6 s gives 0.5
  // and 8 s gives 1.
  float fade;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FadeCase.
void PrintTo(const FadeCase& c, std::ostream* out) {
  *out << "t = " << c.time << " s, fade " << c.fade;
}

class CompositeFadeTest : public CompositeStepTest,
                          public ::testing::WithParamInterface<FadeCase> {};

TEST_P(CompositeFadeTest, EveryPixelIsTheFadedColourCopy) {
  const auto [time, fade] = GetParam();
  fillTarget(colourCopy, [](int, int) { return rayTraced; });
  drawFrame(time);
  const core::Float4 expected{rayTraced.x * fade, rayTraced.y * fade, rayTraced.z * fade, 1.0f};
  // Mismatches are counted so that a wrong frame gives one failure message, not one for each
  // pixel.
  int wrong = 0;
  for (int y = 0; y < core::renderHeight; ++y) {
    for (int x = 0; x < core::renderWidth; ++x) {
      wrong += nearlyEqualRgb(readTexel(backBuffer(), x, y), expected) ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0) << "expected " << expected << ", the centre is "
                      << readTexel(backBuffer(), 400, 300);
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, CompositeFadeTest,
                         ::testing::Values(FadeCase{0.0f, 0.0f}, FadeCase{3.9f, 0.0f},
                                           FadeCase{6.0f, 0.5f}, FadeCase{8.0f, 1.0f},
                                           FadeCase{100.0f, 1.0f}, FadeCase{102.0f, 0.5f},
                                           FadeCase{102.5f, 0.0f}, FadeCase{110.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<FadeCase>& c) {
                           // Tenths keep 102 s and 102.5 s apart as at1020tenths and at1025tenths;
                           // test names must be unique and cannot hold a decimal point.
                           return "at" + std::to_string(static_cast<int>(c.param.time * 10)) +
                                  "tenths";
                         });

TEST_F(CompositeStepTest, TheCopysTopRowIsShownAtTheTop) {
  constexpr core::Float4 topColour{1.0f, 0.0f, 0.0f, 0.0f};
  constexpr core::Float4 bottomColour{0.0f, 0.0f, 1.0f, 0.0f};
  const int half = core::renderHeight / 2;
  fillTarget(colourCopy, [&](int, int y) { return y < half ? topColour : bottomColour; });
  // 50 s lies between the end of the fade-in and the start of the fade-out, so the colours must
  // arrive unscaled.
  drawFrame(50.0f);
  for (const int x : {0, 400, core::renderWidth - 1}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(nearlyEqualRgb(readTexel(backBuffer(), x, 0), topColour));
    // Rows half - 2 and half + 1 leave out the two rows that meet at the colour change, where a
    // sample could mix both colours.
    EXPECT_TRUE(nearlyEqualRgb(readTexel(backBuffer(), x, half - 2), topColour));
    EXPECT_TRUE(nearlyEqualRgb(readTexel(backBuffer(), x, half + 1), bottomColour));
    EXPECT_TRUE(nearlyEqualRgb(readTexel(backBuffer(), x, core::renderHeight - 1), bottomColour));
  }
}

}  // namespace
}  // namespace passes_test
