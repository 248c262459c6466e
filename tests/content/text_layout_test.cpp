/*
 * Checks the placements that layoutText returns (slot, optional mesh, model matrix) and how far it
 * moves the caller's pen. The pen is changed in place, by size + 0.2 along x for each character,
 * so expected positions are worked out from its starting value.
 */
#include "content/text_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/math.h"

namespace content {
namespace {

TEST(LayoutText, SpacesAdvanceButTakeNoSlot) {
  core::Float4 pen{0, 0, 5, 1};
  // The space yields no placement, yet it is counted: "b" has slot 2, and the pen moves 3 * 1.2 =
  // 3.6.
  const auto placements = layoutText(u"a b", pen, 1.0f);
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].slot, 0u);
  EXPECT_EQ(placements[0].mesh, 4u);
  EXPECT_EQ(placements[1].slot, 2u);
  EXPECT_EQ(placements[1].mesh, 5u);
  EXPECT_FLOAT_EQ(pen.x, 3.6f);
  EXPECT_EQ(pen.y, 0.0f);
  EXPECT_EQ(pen.z, 5.0f);
  EXPECT_EQ(pen.w, 1.0f);
}

TEST(LayoutText, CharactersWithoutAMeshKeepTheirSlotAndAdvance) {
  core::Float4 pen{1, 2, 3, 0};
  const auto placements = layoutText(u"!Z\u00e9", pen, 0.5f);
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].mesh, std::nullopt);
  EXPECT_EQ(placements[1].mesh, 55u);
  EXPECT_EQ(placements[2].mesh, std::nullopt);
  EXPECT_EQ(placements[2].slot, 2u);
  EXPECT_FLOAT_EQ(pen.x, 1 + 3 * 0.7f);
}

TEST(LayoutText, EmptyTextLeavesThePen) {
  core::Float4 pen{7, 8, 9, 1};
  EXPECT_TRUE(layoutText(u"", pen, 2.0f).empty());
  EXPECT_EQ(pen.x, 7.0f);
}

TEST(LayoutText, AdvanceIsRoundedOnceFromDoublePrecision) {
  // For size 0.01 the float sum 0.01f + 0.2f differs from the double sum rounded to float.
  const float size = 0.01f;
  const auto once = static_cast<float>(static_cast<double>(size) + 0.2);
  // Guards the test itself: if both ways of rounding agreed for this size, the last check would
  // prove nothing.
  ASSERT_NE(once, size + 0.2f);
  core::Float4 pen{0, 0, 0, 0};
  layoutText(u"x", pen, size);
  EXPECT_EQ(pen.x, once);
}

TEST(LayoutText, GlyphCellCornerLandsLeftOfAndAboveThePen) {
  core::Float4 pen{-1.5f, -0.4f, 5, 1};
  const auto placements = layoutText(u"Hi", pen, 0.5f);
  ASSERT_EQ(placements.size(), 2u);
  const core::Float4 origin = core::transformPoint({0, 0, 0, 1}, placements[1].model);
  EXPECT_FLOAT_EQ(origin.x, -1.5f + 0.7f);
  EXPECT_FLOAT_EQ(origin.y, -0.4f);
  EXPECT_FLOAT_EQ(origin.z, 5.0f);
  // Scaled by 0.5, the corner (-1, 1) lies at -1.5 - 0.5 = -2.0 and -0.4 + 0.5 = 0.1.
  const core::Float4 corner = core::transformPoint({-1, 1, 0, 1}, placements[0].model);
  EXPECT_FLOAT_EQ(corner.x, -2.0f);
  EXPECT_FLOAT_EQ(corner.y, 0.1f);
}

}  // namespace
}  // namespace content
