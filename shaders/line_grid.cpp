// Native program of line_grid.hlsl.

#include <array>
#include <cmath>
#include <new>

#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/row_kernels.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

using core::Float4;
using hlsl::Float2;

constexpr Float4 magenta{0.8f, 0.0f, 0.6f, 1.0f};
// Components above 1 are written out as they stand: neither the pixel form nor the row form clamps
// them.
constexpr Float4 lineColour{0.6f, 1.1f, 0.0f, 5.0f};
constexpr Float4 barBlue{0.0f, 0.3f, 0.7f, 1.0f};
constexpr Float4 barYellow{0.7f, 0.7f, 0.0f, 1.0f};
constexpr float lineWidth = 0.005f;

// Returns col when coord lies on the line from be to en, otherwise bg, so that calls can be
// chained over one another. A line steeper than 45 degrees is first tested along y, measuring the
// distance in x; if that misses, it still goes through the test along x. Both tests need be to be
// the lower end on their axis, since the ranges are strict and not reordered.
Float4 drawLine(Float2 coord, Float2 be, Float2 en, float wid, Float4 col, Float4 bg) {
  const Float2 l{en.x - be.x, en.y - be.y};
  if (std::fabs(l.x) < std::fabs(l.y)) {
    const float a = l.x / l.y;
    const float b = be.x - a * be.y;
    const float x = coord.y * a + b;
    if (be.y < coord.y && coord.y < en.y && coord.x - wid < x && x < coord.x + wid) {
      return col;
    }
  }
  // For a vertical line l.x is 0 and the slope is not finite, but the range be.x to en.x is then
  // empty, so the test below fails and bg is returned.
  const float a = l.y / l.x;
  const float b = be.y - a * be.x;
  const float y = coord.x * a + b;
  if (be.x < coord.x && coord.x < en.x && coord.y - wid < y && y < coord.y + wid) {
    return col;
  }
  return bg;
}

// The edges themselves are outside, and a rectangle whose end is not beyond its beginning covers
// nothing.
Float4 drawQuad(Float2 coord, Float2 be, Float2 en, Float4 col, Float4 bg) {
  return be.x < coord.x && coord.x < en.x && be.y < coord.y && coord.y < en.y ? col : bg;
}

// Draws seven level lines, which sink as top grows, and seven upright ones, which drift to the
// right and lean. With top at 0 the level lines sit at 0, 1/7 and so on up to 6/7.
Float4 drawGrid(Float2 uv, float time, float top, Float4 col) {
  for (int i = 0; i < 7; i++) {
    const float y = static_cast<float>(i) / 7.0f - top;
    col = drawLine(uv, {0.0f, y}, {1.0f, y}, lineWidth, lineColour, col);
  }
  for (int k = 0; k < 7; k++) {
    // Each line moves two places per unit of time and wraps after seven: k = 3 at time 2.5 gives
    // fmod(8, 7) = 1, so its upper end is at x = 1/7.
    const float t = hlsl::fmod(static_cast<float>(k) + 2.0f * time, 7.0f);
    // Shifts only the foot of the line, so the lines fan out around t = 5, which stays upright.
    // With top at 0.8, t = 0 moves the foot by -0.4.
    const float of = (t - 5.0f) * top * 0.1f;
    col = drawLine(uv, {t / 7.0f + of, 0.0f}, {t / 7.0f, 1.0f - top}, lineWidth, lineColour, col);
  }
  return col;
}

// How fast bar m moves: |sin((m + 0.1) * 190)|, the same for every pixel, so computed once.
const std::array<float, 6>& barSpeeds() {
  // The language initialises this once even when several threads arrive together. Both forms read
  // the same table, which keeps their bars at the same places.
  static const std::array<float, 6> speeds = [] {
    std::array<float, 6> values;
    for (std::size_t m = 0; m < values.size(); ++m) {
      values[m] = std::fabs(std::sin((static_cast<float>(m) + 0.1f) * 190.0f));
    }
    return values;
  }();
  return speeds;
}

// Starts from a gradient over the height above bottom and paints six bars over it, bar m + 1 over
// bar m. The caller must have checked uv.y > bottom: the window rows are not cut off there, and
// for the lowest bars they reach below it.
Float4 drawBars(Float2 uv, float time, float bottom) {
  const std::array<float, 6>& speeds = barSpeeds();
  const float b = uv.y - bottom;
  Float4 col{1.0f - 0.1f * b, 0.0f, 0.6f + 0.2f * b, 1.0f};
  for (int m = 0; m < 6; m++) {
    const float fm = static_cast<float>(m);
    // t runs from 0 up to 7 and t / 6 is the bar's right edge, so a bar starts just outside the
    // left side (-0.2 to 0) and touches the right side at t = 6.
    const float t = hlsl::fmod(fm + time * speeds[static_cast<std::size_t>(m)], 7.0f);
    const float h = 0.1f * fm;
    // The whole bar in blue first, then its right half in yellow; the windows go on top of the
    // yellow. Each bar is 0.1 lower than the one before, with tops from 0.9 down to 0.4.
    col = drawQuad(uv, {t / 6.0f - 0.2f, bottom}, {t / 6.0f, 0.9f - h}, barBlue, col);
    col = drawQuad(uv, {t / 6.0f - 0.1f, bottom}, {t / 6.0f, 0.9f - h}, barYellow, col);
    // Eight rows of two windows, each 0.03 high and 0.08 apart: the first row of bar 0 spans y
    // 0.84 to 0.87.
    for (int j = 0; j < 8; j++) {
      const float y0 = 0.9f - h - 0.06f - 0.08f * static_cast<float>(j);
      const float y1 = 0.9f - h - 0.03f - 0.08f * static_cast<float>(j);
      col =
          drawQuad(uv, {t / 6.0f - 0.2f + 0.1f + 0.02f, y0}, {t / 6.0f - 0.05f, y1}, barBlue, col);
      col =
          drawQuad(uv, {t / 6.0f - 0.2f + 0.1f + 0.065f, y0}, {t / 6.0f - 0.01f, y1}, barBlue, col);
    }
  }
  return col;
}

Float4 lineGridPixel(const softgpu::PixelInput& input, const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  const Float2 uv{input.varyings[0], input.varyings[1]};
  // 0 until time 9, then 0.1 more per unit of time up to 0.8 at 17. At time 13 top is 0.4 and the
  // bars take the part above 0.6.
  const float top = hlsl::min(hlsl::max(0.0f, time - 9.0f) * 0.1f, 0.8f);
  const float bottom = 1.0f - top;
  Float4 col = drawGrid(uv, time, top, magenta);
  // The bars replace the grid colour completely here; nothing is blended.
  if (uv.y > bottom) {
    col = drawBars(uv, time, bottom);
  }
  return col;
}

// The row form. Every line draws the same colour, so the grid is that colour wherever any
// line covers the pixel; the bars are drawn in order, a later one over an earlier one. The
// line ends, slopes and bar rectangles depend on the time alone and are computed per draw
// with the expressions above.

// One of the two tests of drawLine: the pixel's `along` coordinate strictly between lo and
// hi, and `along * a + b` within the half-width of its `across` coordinate. Steep tests run
// along y and measure across x; flat ones the other way round.
struct LineTest {
  bool steep;
  float a, b, lo, hi;
};

// One rectangle with the strict bounds of drawQuad. Its place in the array is its drawing order.
struct BarQuad {
  float x0, y0, x1, y1;
  Float4 colour;
};

constexpr int gridLineCount = 14;
// Six bars of two rectangles plus eight rows of two windows, 108 in all. addBarQuads writes
// exactly this many without checking, so its loops and this count must change together.
constexpr int barQuadCount = 6 * (2 + 8 * 2);

struct LineGridState {
  float bottom;
  int testCount;
  // Room for two tests per line; testCount tells how many are filled, as lines that are not steep
  // add only one.
  LineTest tests[2 * gridLineCount];
  BarQuad quads[barQuadCount];
  // The quads' bounds again, one array per side, for culling them many at a time.
  alignas(64) float quadLeft[barQuadCount];
  alignas(64) float quadBottom[barQuadCount];
  alignas(64) float quadRight[barQuadCount];
  alignas(64) float quadTop[barQuadCount];
};

// Stores the slope, offset and range that drawLine would work out for this line. A steep line adds
// both tests because drawLine falls through from the first to the second; their order is free,
// since a hit in either gives the same colour.
void addLineTests(Float2 be, Float2 en, LineGridState& state) {
  const Float2 l{en.x - be.x, en.y - be.y};
  if (std::fabs(l.x) < std::fabs(l.y)) {
    const float a = l.x / l.y;
    state.tests[state.testCount++] = {true, a, be.x - a * be.y, be.y, en.y};
  }
  const float a = l.y / l.x;
  state.tests[state.testCount++] = {false, a, be.y - a * be.x, be.x, en.x};
}

// Writes the rectangles in the order drawBars paints them, which the row form relies on for
// overlaps.
void addBarQuads(float time, float bottom, LineGridState& state) {
  const std::array<float, 6>& speeds = barSpeeds();
  BarQuad* quad = state.quads;
  for (int m = 0; m < 6; m++) {
    const float fm = static_cast<float>(m);
    const float t = hlsl::fmod(fm + time * speeds[static_cast<std::size_t>(m)], 7.0f);
    const float h = 0.1f * fm;
    *quad++ = {t / 6.0f - 0.2f, bottom, t / 6.0f, 0.9f - h, barBlue};
    *quad++ = {t / 6.0f - 0.1f, bottom, t / 6.0f, 0.9f - h, barYellow};
    for (int j = 0; j < 8; j++) {
      // Keep these sums unsimplified and equal to those in drawBars: folding the constants could
      // round an edge differently and move a pixel across it.
      const float y0 = 0.9f - h - 0.06f - 0.08f * static_cast<float>(j);
      const float y1 = 0.9f - h - 0.03f - 0.08f * static_cast<float>(j);
      *quad++ = {t / 6.0f - 0.2f + 0.1f + 0.02f, y0, t / 6.0f - 0.05f, y1, barBlue};
      *quad++ = {t / 6.0f - 0.2f + 0.1f + 0.065f, y0, t / 6.0f - 0.01f, y1, barBlue};
    }
  }
}

void prepareLineGrid(const softgpu::ShaderResources& resources, void* drawState) {
  // The braces zero the state, and addLineTests needs testCount to start at 0.
  auto& state = *new (drawState) LineGridState{};
  const float time = resources.constants<TimeConstants>(0).time;
  const float top = hlsl::min(hlsl::max(0.0f, time - 9.0f) * 0.1f, 0.8f);
  state.bottom = 1.0f - top;
  for (int i = 0; i < 7; i++) {
    const float y = static_cast<float>(i) / 7.0f - top;
    addLineTests({0.0f, y}, {1.0f, y}, state);
  }
  for (int k = 0; k < 7; k++) {
    const float t = hlsl::fmod(static_cast<float>(k) + 2.0f * time, 7.0f);
    const float of = (t - 5.0f) * top * 0.1f;
    addLineTests({t / 7.0f + of, 0.0f}, {t / 7.0f, 1.0f - top}, state);
  }
  addBarQuads(time, state.bottom, state);
  // Runs after addBarQuads has filled the rectangles. Index q must mean the same rectangle in all
  // five arrays, because the culling flags are used to pick from quads.
  for (int q = 0; q < barQuadCount; ++q) {
    state.quadLeft[q] = state.quads[q].x0;
    state.quadBottom[q] = state.quads[q].y0;
    state.quadRight[q] = state.quads[q].x1;
    state.quadTop[q] = state.quads[q].y1;
  }
}

// False when no pixel of the run can pass the test. Float subtraction, multiplication and
// addition are monotonic in each operand, so bounds taken at the run's extreme coordinates
// bound every pixel's values exactly.
[[gnu::always_inline]] inline bool lineTestMayHit(const LineTest& test, const RowRange& along,
                                                  const RowRange& across) {
  if (!(along.highest > test.lo && along.lowest < test.hi)) {
    return false;
  }
  // With values that are not finite, such as the slope of a vertical line, the bounds below prove
  // nothing, so the run is kept and markLine decides per pixel.
  if (!along.finite() || !across.finite() || !std::isfinite(test.a) || !std::isfinite(test.b)) {
    return true;
  }
  // A falling line has its larger value at the lowest coordinate, so the two ends are put in order
  // before comparing.
  const float p0 = along.lowest * test.a + test.b;
  const float p1 = along.highest * test.a + test.b;
  const float lowest = p0 < p1 ? p0 : p1;
  const float highest = p0 < p1 ? p1 : p0;
  // Overlap of the line's span with the run's span widened by the half-width. A level line at 0.5
  // and a run at v = 0.51 give 0.505 < 0.5, which is false, so the line is skipped.
  return across.lowest - lineWidth < highest && lowest < across.highest + lineWidth;
}

// Flags the quads that some pixel of the run may lie in: the others lie wholly beside it.
[[gnu::always_inline]] inline void quadsMayHit(const LineGridState& state, const RowRange& u,
                                               const RowRange& v, int* mayHit) {
  for (int q = 0; q < barQuadCount; ++q) {
    // Single & evaluates all four comparisons without branching, which suits a loop over many
    // rectangles at once.
    mayHit[q] = static_cast<int>((u.highest > state.quadLeft[q]) & (u.lowest < state.quadRight[q]) &
                                 (v.highest > state.quadBottom[q]) & (v.lowest < state.quadTop[q]));
  }
}

[[gnu::always_inline]] inline void markLine(const LineTest test, const float* along,
                                            const float* across, int count, int* hit) {
  for (int i = 0; i < count; ++i) {
    const float p = along[i] * test.a + test.b;
    // Or-ing keeps the hits of earlier lines, so the array ends up as the union of all tests.
    hit[i] |= static_cast<int>((test.lo < along[i]) & (along[i] < test.hi) &
                               (across[i] - lineWidth < p) & (p < across[i] + lineWidth));
  }
}

// Pixels outside keep what band already holds, so calling this in array order lets later
// rectangles cover earlier ones. The rectangle is passed as a copy, so stores into band cannot
// change its bounds during the loop.
[[gnu::always_inline]] inline void drawBarQuad(const BarQuad quad, const float* u, const float* v,
                                               int count, RowColours& band) {
  for (int i = 0; i < count; ++i) {
    const bool inside = (quad.x0 < u[i]) & (u[i] < quad.x1) & (quad.y0 < v[i]) & (v[i] < quad.y1);
    band.r[i] = inside ? quad.colour.x : band.r[i];
    band.g[i] = inside ? quad.colour.y : band.g[i];
    band.b[i] = inside ? quad.colour.z : band.b[i];
    band.a[i] = inside ? quad.colour.w : band.a[i];
  }
}

// Gathers line hits for the whole run, turns them into grid colours, then lays the bar band over
// the pixels above bottom. The ranges of u and v serve to drop lines and rectangles that cannot
// touch the run.
[[gnu::always_inline]] inline void lineGridRowBody(const softgpu::PixelRow& row,
                                                   const void* drawState, float* rgba) {
  const auto& state = *static_cast<const LineGridState*>(drawState);
  const int count = row.count;
  const float* u = row.varyings[0];
  const float* v = row.varyings[1];
  const RowRange us = rangeOf(u, count);
  const RowRange vs = rangeOf(v, count);

  // Must start at zero, since markLine only adds hits. The array's size also means row.count may
  // not exceed maxRowPixels.
  alignas(64) int onLine[softgpu::maxRowPixels] = {};
  for (int k = 0; k < state.testCount; ++k) {
    const LineTest& test = state.tests[k];
    // A steep test runs along v and measures across u, so both the ranges and the arrays are
    // swapped for it.
    if (test.steep ? lineTestMayHit(test, vs, us) : lineTestMayHit(test, us, vs)) {
      markLine(test, test.steep ? v : u, test.steep ? u : v, count, onLine);
    }
  }
  RowColours colours;
  for (int i = 0; i < count; ++i) {
    colours.r[i] = onLine[i] != 0 ? lineColour.x : magenta.x;
    colours.g[i] = onLine[i] != 0 ? lineColour.y : magenta.y;
    colours.b[i] = onLine[i] != 0 ? lineColour.z : magenta.z;
    colours.a[i] = onLine[i] != 0 ? lineColour.w : magenta.w;
  }

  // When even the highest v is not above bottom, no pixel shows a bar and the whole band is
  // skipped, as for early times.
  if (vs.highest > state.bottom) {
    RowColours band;
    // Computed for every pixel of the run, including those below bottom; the final selection
    // discards these.
    for (int i = 0; i < count; ++i) {
      const float b = v[i] - state.bottom;
      band.r[i] = 1.0f - 0.1f * b;
      band.g[i] = 0.0f;
      band.b[i] = 0.6f + 0.2f * b;
      band.a[i] = 1.0f;
    }
    alignas(64) int mayHit[barQuadCount];
    quadsMayHit(state, us, vs, mayHit);
    for (int q = 0; q < barQuadCount; ++q) {
      if (mayHit[q] != 0) {
        drawBarQuad(state.quads[q], u, v, count, band);
      }
    }
    // The same strict comparison as in lineGridPixel, so a pixel exactly at bottom keeps its grid
    // colour.
    for (int i = 0; i < count; ++i) {
      const bool inBand = v[i] > state.bottom;
      colours.r[i] = inBand ? band.r[i] : colours.r[i];
      colours.g[i] = inBand ? band.g[i] : colours.g[i];
      colours.b[i] = inBand ? band.b[i] : colours.b[i];
      colours.a[i] = inBand ? band.a[i] : colours.a[i];
    }
  }
  storeInterleaved(colours, count, rgba);
}

GLOWROOM_ROW_KERNEL(lineGridRow)

}  // namespace

const ShaderSource& lineGridShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "line_grid";
    program.writtenFrom = 0x823c2b24fb7b08e0;  // line_grid.hlsl
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
    program.vertex = fullScreenVertex;
    program.pixel = lineGridPixel;
    program.prepare = prepareLineGrid;
    // Picks the row function once, at registration.
    program.row = lineGridRowForActiveIsa();
    // prepareLineGrid constructs a whole LineGridState in this room.
    program.drawStateSize = sizeof(LineGridState);
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"line_grid.hlsl", line_gridText};
  }();
  return source;
}

}  // namespace shaders
