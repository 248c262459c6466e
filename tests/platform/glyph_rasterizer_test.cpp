#include "platform/glyph_rasterizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/platform_error.h"

namespace platform {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

class GlyphRasterizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rasterizer_ = new GlyphRasterizer(); }
  static void TearDownTestSuite() { delete rasterizer_; }
  static GlyphRasterizer* rasterizer_;
};

GlyphRasterizer* GlyphRasterizerTest::rasterizer_ = nullptr;

// Rows of the black box that hold ink, as (first, last) counted from the top of the cell.
struct InkRows {
  int first = 0;
  int last = 0;
};

InkRows inkRows(const GlyphBitmap& glyph) {
  const int top = glyph.ascent - glyph.originY;
  return {top, top + static_cast<int>(glyph.height) - 1};
}

TEST_F(GlyphRasterizerTest, BitmapLayoutAndCoverageLevels) {
  for (const char c : std::string("aWg7Zq0")) {
    const GlyphBitmap glyph = rasterizer_->rasterizeGlyph(static_cast<char16_t>(c));
    SCOPED_TRACE(std::string(1, c));
    ASSERT_GT(glyph.width, 2u);
    ASSERT_GT(glyph.height, 2u);
    EXPECT_EQ(glyph.pitch % 4, 0u);
    EXPECT_GE(glyph.pitch, glyph.width);
    EXPECT_LT(glyph.pitch, glyph.width + 4);
    ASSERT_EQ(glyph.pixels.size(), std::size_t{glyph.pitch} * glyph.height);
    const auto maxLevel = *std::max_element(glyph.pixels.begin(), glyph.pixels.end());
    EXPECT_EQ(maxLevel, glyphCoverageLevels - 1) << "a letter has fully covered pixels";
    // Anti-aliased edges give intermediate levels.
    EXPECT_TRUE(std::any_of(glyph.pixels.begin(), glyph.pixels.end(),
                            [](std::uint8_t level) { return level > 0 && level < 16; }));
    // The padding bytes of each row stay empty.
    for (std::uint32_t row = 0; row < glyph.height; ++row) {
      for (std::uint32_t x = glyph.width; x < glyph.pitch; ++x) {
        EXPECT_EQ(glyph.pixels[row * glyph.pitch + x], 0);
      }
    }
  }
}

TEST_F(GlyphRasterizerTest, GlyphsSitInTheSixtyFourPixelCell) {
  const GlyphBitmap x = rasterizer_->rasterizeGlyph(u'x');
  const GlyphBitmap h = rasterizer_->rasterizeGlyph(u'H');
  const GlyphBitmap g = rasterizer_->rasterizeGlyph(u'g');
  // The ascent is most of the cell, the rest below the baseline is the descent.
  EXPECT_GT(x.ascent, glyphCellHeight / 2);
  EXPECT_LT(x.ascent, glyphCellHeight);
  for (const GlyphBitmap* glyph : {&x, &h, &g}) {
    EXPECT_GE(inkRows(*glyph).first, 0) << "no ink above the ascent line";
    EXPECT_LT(inkRows(*glyph).last, glyphCellHeight) << "no ink below the descent line";
    EXPECT_GE(glyph->originX, 0);
    EXPECT_LT(glyph->originX + static_cast<int>(glyph->width), glyphCellHeight);
  }
  // Latin letters of this face stand on a common line (about 3 pixels above the
  // baseline), "g" hangs below the baseline, capitals are taller than "x".
  EXPECT_EQ(inkRows(x).last, inkRows(h).last);
  EXPECT_LT(inkRows(x).last, x.ascent);
  EXPECT_GT(inkRows(g).last, g.ascent + 2);
  EXPECT_LT(inkRows(h).first, inkRows(x).first - 5);
  // IPAMincho's Windows ascent and descent are 1802 + 455 font units and its "H" is 1425
  // units tall: sized to a 64-pixel cell that is 40.4 pixels (a 64-pixel em would give 44.5).
  EXPECT_EQ(x.ascent, 51);
  EXPECT_NEAR(static_cast<double>(h.height), 1425.0 * 64 / 2257, 1.0);
}

TEST_F(GlyphRasterizerTest, FixedPitchFaceGivesASpaceNoInk) {
  const GlyphBitmap space = rasterizer_->rasterizeGlyph(u' ');
  EXPECT_EQ(space.width, 0u);
  EXPECT_EQ(space.height, 0u);
  EXPECT_TRUE(space.pixels.empty());
  EXPECT_GT(space.ascent, 0);
}

TEST(GlyphRasterizer, MissingFontNamesTheFamilyAndThePackage) {
  const FontRequest request{"Glowroom No Such Face", "fonts-glowroom-missing"};
  EXPECT_THAT([&] { GlyphRasterizer rasterizer(request); },
              ::testing::ThrowsMessage<PlatformError>(
                  AllOf(HasSubstr("Glowroom No Such Face"), HasSubstr("fonts-glowroom-missing"))));
}

TEST(GlyphRasterizer, FindsTheLetteringFace) {
  GlyphRasterizer rasterizer;
  EXPECT_THAT(rasterizer.fontFile(), HasSubstr(".tt"));
}

}  // namespace
}  // namespace platform
