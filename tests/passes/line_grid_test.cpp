// The line-grid background on effect target 0: where its lines lie as the grid rises between
// 9 s and 17 s, the colour the alpha-5 lines leave over the yellow clear, and the band of bars.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/render_size.h"
#include "passes/screen_backgrounds.h"
#include "passes_fixture.h"
#include "texels.h"

namespace passes_test {
namespace {

constexpr core::Float4 magenta{0.8f, 0.0f, 0.6f, 0.0f};
// 5 x (0.6, 1.1, 0) - 4 x the yellow clear (1, 1, 0); the blend leaves alpha 0.
constexpr core::Float4 lineOverYellow{-1.0f, 1.5f, 0.0f, 0.0f};

// The target row and column that hold uv (u, v).
int rowAt(float v) {
  // v grows upwards while rows count downwards: v = 1 is row 0, and v = 0 gives 600, one past the
  // end, which the clamp brings back to 599. v = 3/7 gives 342.86, so row 342.
  return std::clamp(static_cast<int>((1.0f - v) * core::renderHeight), 0, core::renderHeight - 1);
}
int columnAt(float u) {
  return std::clamp(static_cast<int>(u * core::renderWidth), 0, core::renderWidth - 1);
}

// The tests keep the other colours out: magenta has red 0.8 and a line has red -1, both under the
// gradient's 0.9, and the yellow clear fails on its green of 1.
bool isBand(const core::Float4& c) {
  const bool gradient = c.x > 0.9f && c.y == 0.0f && c.z >= 0.6f;
  const bool blueBar = nearlyEqualRgb(c, {0.0f, 0.3f, 0.7f, 0.0f});
  const bool yellowBar = nearlyEqualRgb(c, {0.7f, 0.7f, 0.0f, 0.0f});
  return gradient || blueBar || yellowBar;
}

struct GridCase {
  float time;
  float top;  // how far the grid has risen
};

void PrintTo(const GridCase& c, std::ostream* out) {
  *out << "t = " << c.time << " s, grid top " << c.top;
}

class LineGridTest : public PassesFixture, public ::testing::WithParamInterface<GridCase> {
 protected:
  // Draws a complete frame and waits for it, so texel and countInRow read a finished target.
  void drawAt(float time) {
    passes::drawScreenBackgrounds(frameAt(time), passes, effectTargets, timeBuffer);
    submitFrame();
  }
  core::Float4 texel(int x, int y) const { return readTexel(*effectTargets[0].color, x, y); }

  int countInRow(int y, bool (*matches)(const core::Float4&)) const {
    int count = 0;
    for (int x = 0; x < core::renderWidth; ++x) {
      count += matches(texel(x, y)) ? 1 : 0;
    }
    return count;
  }
};

bool isLine(const core::Float4& c) {
  return nearlyEqualRgb(c, lineOverYellow);
}
bool isMagenta(const core::Float4& c) {
  return nearlyEqualRgb(c, magenta);
}

TEST_P(LineGridTest, HorizontalLinesSitAtSeventhsLoweredByTheRise) {
  const auto [time, top] = GetParam();
  drawAt(time);
  for (int i = 0; i < 7; ++i) {
    const float v = static_cast<float>(i) / 7.0f - top;
    if (v > 0.01f && v < 0.99f) {
      SCOPED_TRACE("line " + std::to_string(i));
      // The full width must match, so the places where slanted lines cross must show the same
      // colour as a single line.
      EXPECT_EQ(countInRow(rowAt(v), isLine), core::renderWidth);
    }
  }
}

TEST_P(LineGridTest, BandOfBarsFillsOnlyWhatTheGridLeft) {
  const auto [time, top] = GetParam();
  drawAt(time);
  const float bottom = 1.0f - top;
  // A point 0.01 under the grid's upper edge is 0.99 in the grid's own height, above its last
  // horizontal line at 6/7. Only slanted lines interrupt the magenta there, hence nine tenths of
  // the row and not all of it.
  const int gridRow = rowAt(std::fmin(bottom - 0.01f, 0.99f));
  EXPECT_GT(countInRow(gridRow, isMagenta), core::renderWidth * 9 / 10);
  EXPECT_EQ(countInRow(gridRow, isBand), 0);
  // With top = 0 the grid fills the target and there is no band: bottom + 0.01 would be 1.01,
  // which rowAt clamps to row 0, a row of the grid.
  if (top > 0.02f) {
    const int bandRow = rowAt(bottom + 0.01f);
    EXPECT_EQ(countInRow(bandRow, isBand), core::renderWidth);
  }
}

// The cases fit a rise of (t - 9) / 10 that stops at 0.8: 12 s gives 0.3 and 17 s gives 0.8. 8.9 s
// and 9 s stand on either side of the start.
INSTANTIATE_TEST_SUITE_P(ShowTimes, LineGridTest,
                         ::testing::Values(GridCase{0.0f, 0.0f}, GridCase{5.0f, 0.0f},
                                           GridCase{8.9f, 0.0f}, GridCase{9.0f, 0.0f},
                                           GridCase{12.0f, 0.3f}, GridCase{17.0f, 0.8f},
                                           GridCase{20.0f, 0.8f}, GridCase{60.0f, 0.8f}),
                         [](const ::testing::TestParamInfo<GridCase>& c) {
                           return "at" + std::to_string(static_cast<int>(c.param.time * 10)) +
                                  "tenths";
                         });

using LineGridBeforeRiseTest = LineGridTest;

// Until 9 s the slanted lines stand upright at x = fmod(k + 2t, 7) / 7, over the full height.
TEST_F(LineGridBeforeRiseTest, SlantedLinesAreVerticalBeforeNineSeconds) {
  // A TEST_F on this fixture has no parameter, so GetParam must not be called here; the times come
  // from the loop.
  for (const float time : {0.0f, 3.3f, 8.9f}) {
    SCOPED_TRACE(time);
    drawAt(time);
    for (int k = 0; k < 7; ++k) {
      // For k = 1 at 3.3 s, fmod(1 + 6.6, 7) is 0.6, so u is 0.0857 and the line stands in column
      // 68: it has left on the right and come back on the left.
      const float u = std::fmod(static_cast<float>(k) + 2.0f * time, 7.0f) / 7.0f;
      const int x = columnAt(u);
      int lineTexels = 0;
      for (int y = 0; y < core::renderHeight; ++y) {
        lineTexels += isLine(texel(x, y)) ? 1 : 0;
      }
      EXPECT_EQ(lineTexels, core::renderHeight) << "line " << k << " at u = " << u;
    }
  }
}

TEST_F(LineGridBeforeRiseTest, MagentaIsStoredAsDrawnAndLinesOvershootTheYellowClear) {
  drawAt(0.0f);
  const core::Float4 field = texelAtUv(*effectTargets[0].color, 0.5f / 7.0f, 0.5f / 7.0f);
  EXPECT_TRUE(nearlyEqual(field, magenta)) << field;
  const core::Float4 line = texelAtUv(*effectTargets[0].color, 0.5f / 7.0f, 3.0f / 7.0f);
  EXPECT_TRUE(nearlyEqual(line, lineOverYellow)) << line;
}

}  // namespace
}  // namespace passes_test
