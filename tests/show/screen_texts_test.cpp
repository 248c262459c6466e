/*
 * Checks the timing formulas of the screen texts at hand-computed moments: the growth of the
 * title, the scroll of the banners and the pulse of the greeting banner. A last test walks the
 * texts' glyph buffer ranges.
 */
#include "show/screen_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace show {
namespace {

TEST(ScreenTexts, TitleGrowsBetweenFiveAndSevenSeconds) {
  struct Case {
    float showTime;
    float size;
  };
  // Growth is 0.4 a second from 5 s, so 6 s gives 0.4, and it stops at 0.8.
  const Case cases[] = {{0.0f, 0.0f}, {5.0f, 0.0f}, {6.0f, 0.4f},
                        {7.0f, 0.8f}, {8.0f, 0.8f}, {102.5f, 0.8f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(titleSize(c.showTime), c.size) << c.showTime;
  }
}

TEST(ScreenTexts, BannersRunFromTwentyToMinusFortyEveryFifteenSeconds) {
  struct Case {
    float showTime;
    float x;
  };
  // The values follow 20 - 4 * (t mod 15): 7.5 s gives 20 - 30 = -10.
  const Case cases[] = {
      {0.0f, 20.0f},     {5.0f, 0.0f},    {7.5f, -10.0f},
      {14.99f, -39.96f}, {15.0f, 20.0f},  // the jump back
      {30.0f, 20.0f},    {44.9f, -39.6f}, {45.0f, 20.0f},
      {100.0f, -20.0f},  // 400 units: six whole runs and 40 units of the seventh
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(bannerScroll(c.showTime), c.x, 2e-3f) << c.showTime;
  }
}

TEST(ScreenTexts, BannerScrollStaysFiniteForAnyTime) {
  EXPECT_TRUE(std::isfinite(bannerScroll(1e30f)));
  EXPECT_TRUE(std::isfinite(bannerScroll(-1e30f)));
}

TEST(ScreenTexts, GreetingBannerPulsesBetweenHalfAndFourFifths) {
  constexpr float pi = std::numbers::pi_v<float>;
  EXPECT_FLOAT_EQ(greetingBannerSize(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(greetingBannerSize(pi / 8.0f), 0.8f);
  EXPECT_NEAR(greetingBannerSize(pi / 4.0f), 0.5f, 1e-6f);
  // Here sin(4t) is -1, yet the size is 0.8 again: the negative half wave is folded upwards.
  EXPECT_NEAR(greetingBannerSize(3.0f * pi / 8.0f), 0.8f, 1e-6f);
}

TEST(ScreenTexts, GlyphBufferRunsDoNotOverlap) {
  // Listed by ascending firstSlot, which the running nextFree check needs.
  const ScreenText texts[] = {titleText, subtitleText, welcomeBanner, greetingBanner};
  std::size_t nextFree = boxSlot + 1;
  for (const ScreenText& text : texts) {
    EXPECT_GE(text.firstSlot, nextFree);
    nextFree = text.firstSlot + text.text.size();
  }
  EXPECT_EQ(nextFree, 61u);  // the greeting banner ends at buffer 60
}

}  // namespace
}  // namespace show
