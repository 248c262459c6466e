/*
 * Pins down how makeModelMatrix combines position, rotation and scale: rotation first, then scale,
 * then translation, for row vectors with the translation in the last row. One test compares matrix
 * elements exactly, the other sends points through transformPoint with a small tolerance for the
 * rounding of pi / 2.
 */
#include "content/placement.h"

#include <gtest/gtest.h>

#include <numbers>

#include "core/math.h"

namespace content {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

TEST(MakeModelMatrix, ScaleThenTranslate) {
  // The fourth components 9, 9 and 7 must leave no trace in the matrix.
  const core::Matrix m = makeModelMatrix({1, 2, 3, 9}, {0, 0, 0, 9}, {2, 3, 4, 7});
  const float expected[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(m.m[row][col], expected[row][col]) << row << "," << col;
    }
  }
}

TEST(MakeModelMatrix, RotatesAboutYThenXThenZThenScalesAlongWorldAxes) {
  struct Case {
    core::Float4 rotation;
    core::Float4 scale;
    core::Float4 point;
    core::Float4 expected;
  };
  // In the second case Y turns x onto -z and X then turns that onto y; with X first, the point
  // would end on -z.
  const Case cases[] = {
      {{0, pi / 2, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 1}, {0, 0, -1, 1}},
      {{pi / 2, pi / 2, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {{0, 0, pi / 2, 0}, {1, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {{pi / 2, 0, pi / 2, 0}, {1, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}},
      // The scale acts after the rotation: x is turned onto -z and then stretched by 5.
      {{0, pi / 2, 0, 0}, {2, 3, 5, 0}, {1, 0, 0, 1}, {0, 0, -5, 1}},
  };
  for (const Case& c : cases) {
    const core::Float4 p =
        core::transformPoint(c.point, makeModelMatrix({10, 20, 30, 0}, c.rotation, c.scale));
    EXPECT_NEAR(p.x, c.expected.x + 10, 1e-5f);
    EXPECT_NEAR(p.y, c.expected.y + 20, 1e-5f);
    EXPECT_NEAR(p.z, c.expected.z + 30, 1e-5f);
    EXPECT_NEAR(p.w, 1.0f, 1e-6f);
  }
}

}  // namespace
}  // namespace content
