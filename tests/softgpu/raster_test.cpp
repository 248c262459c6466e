// Known-answer checks of the raster pipeline on an 8 x 8 target.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "softgpu/raster/rasterizer.h"
#include "softgpu/shading/program.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

using softgpu::ComparisonFunc;

constexpr const char* colourSignature = "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)";

// Pixel (x, y) of the 8 x 8 target as clip-space x and y.
float clipX(float x) {
  return x / 4.0f - 1.0f;
}
float clipY(float y) {
  return 1.0f - y / 4.0f;
}

ColourVertex at(float x, float y, float z, core::Float4 c, float w = 1.0f) {
  return {{clipX(x) * w, clipY(y) * w, z * w, w}, {c.x, c.y, c.z, c.w}};
}

softgpu::BlendDesc additiveBlend() {
  softgpu::BlendDesc blend;
  auto& rt = blend.renderTarget[0];
  rt.blendEnable = true;
  rt.srcBlend = softgpu::Blend::ONE;
  rt.destBlend = softgpu::Blend::ONE;
  rt.srcBlendAlpha = softgpu::Blend::ONE;
  rt.destBlendAlpha = softgpu::Blend::ONE;
  return blend;
}

// Two triangles covering the whole target that share one edge through pixel centres; with
// additive blending a pixel drawn twice would read 2.
struct SharedEdgeCase {
  const char* name;
  ColourVertex corners[6];
};

void PrintTo(const SharedEdgeCase& edge, std::ostream* out) {
  *out << edge.name;
}

class SharedEdgeTest : public SoftgpuFixture,
                       public ::testing::WithParamInterface<SharedEdgeCase> {};

TEST_P(SharedEdgeTest, EveryPixelIsDrawnExactlyOnce) {
  auto pipeline = makePipeline("test_colour", colourSignature, additiveBlend(),
                               depthTest(ComparisonFunc::ALWAYS));
  open(*pipeline, fullViewport());
  const SharedEdgeCase& c = GetParam();
  drawTriangles({c.corners, c.corners + 6});
  closeAndExecute();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      EXPECT_EQ(colourAt(x, y).x, 1.0f) << c.name << " pixel " << x << ", " << y;
    }
  }
}

constexpr core::Float4 red{1, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Edges, SharedEdgeTest,
    ::testing::Values(
        // The diagonal from the top-left to the bottom-right corner passes through every
        // pixel centre on it.
        SharedEdgeCase{"diagonal",
                       {at(0, 0, 0, red), at(8, 0, 0, red), at(8, 8, 0, red), at(0, 0, 0, red),
                        at(8, 8, 0, red), at(0, 8, 0, red)}},
        // A vertical edge on the centres of column 3.
        SharedEdgeCase{"vertical",
                       {at(3.5f, -8, 0, red), at(3.5f, 16, 0, red), at(-20, 4, 0, red),
                        at(3.5f, -8, 0, red), at(30, 4, 0, red), at(3.5f, 16, 0, red)}},
        // A horizontal edge on the centres of row 5 (the triangles' other edges cross the
        // target too, so each covers a different half).
        SharedEdgeCase{"horizontal",
                       {at(-8, 5.5f, 0, red), at(16, 5.5f, 0, red), at(4, -20, 0, red),
                        at(-8, 5.5f, 0, red), at(4, 30, 0, red), at(16, 5.5f, 0, red)}}),
    [](const ::testing::TestParamInfo<SharedEdgeCase>& edge) {
      return std::string(edge.param.name);
    });

using RasterTest = SoftgpuFixture;

TEST_F(RasterTest, LessEqualPassesEqualDepthAndRejectsGreater) {
  auto pipeline = makePipeline("test_colour", colourSignature, overBlend(),
                               depthTest(ComparisonFunc::LESS_EQUAL));
  const core::Float4 first{1, 0, 0, 1};
  const core::Float4 same{0, 1, 0, 1};
  const core::Float4 behind{0, 0, 1, 1};
  open(*pipeline, fullViewport());
  const auto quad = [](float z, core::Float4 c) {
    return std::vector<ColourVertex>{at(0, 0, z, c), at(8, 0, z, c), at(8, 8, z, c),
                                     at(0, 0, z, c), at(8, 8, z, c), at(0, 8, z, c)};
  };
  drawTriangles(quad(0.5f, first));
  drawTriangles(quad(0.5f, same));
  drawTriangles(quad(0.6f, behind));
  closeAndExecute();
  const core::Float4 pixel = colourAt(4, 4);
  EXPECT_EQ(pixel.y, 1.0f);
  EXPECT_EQ(pixel.z, 0.0f);
  EXPECT_FLOAT_EQ(depthAt(4, 4), 0.5f);
}

TEST_F(RasterTest, DepthRangeZeroToZeroWritesDepthZero) {
  auto pipeline = makePipeline("test_colour", colourSignature, overBlend(),
                               depthTest(ComparisonFunc::LESS_EQUAL));
  open(*pipeline, fullViewport(0.0f, 0.0f));
  drawTriangles({at(0, 0, 0.7f, red), at(8, 0, 0.7f, red), at(0, 8, 0.7f, red)});
  closeAndExecute();
  EXPECT_EQ(depthAt(1, 1), 0.0f);
  EXPECT_EQ(depthAt(7, 7), 1.0f);  // outside the triangle: untouched
}

TEST_F(RasterTest, AlphaFiveOverYellowIsNotClamped) {
  clearColour({1, 1, 0, 1});
  auto pipeline =
      makePipeline("test_colour", colourSignature, overBlend(), depthTest(ComparisonFunc::ALWAYS));
  open(*pipeline, fullViewport());
  const core::Float4 line{0.6f, 1.1f, 0.0f, 5.0f};
  drawTriangles({at(0, 0, 0, line), at(8, 0, 0, line), at(0, 8, 0, line)});
  closeAndExecute();
  const core::Float4 pixel = colourAt(1, 1);
  EXPECT_NEAR(pixel.x, -1.0f, 1e-3);
  EXPECT_NEAR(pixel.y, 1.5f, 1e-3);
  EXPECT_EQ(pixel.z, 0.0f);
  EXPECT_EQ(pixel.w, 0.0f);
}

TEST_F(RasterTest, InterpolationIsPerspectiveCorrect) {
  // A quad whose right side lies twice as far (clip w 2): along a row the colour, linear in
  // the plane, is not linear on the screen.
  auto pipeline =
      makePipeline("test_colour", colourSignature, overBlend(), depthTest(ComparisonFunc::ALWAYS));
  open(*pipeline, fullViewport());
  const core::Float4 left{0, 0, 0, 1};
  const core::Float4 right{1, 0, 0, 1};
  drawTriangles({at(0, 0, 0, left, 1), at(8, 0, 0, right, 2), at(8, 8, 0, right, 2),
                 at(0, 0, 0, left, 1), at(8, 8, 0, right, 2), at(0, 8, 0, left, 1)});
  closeAndExecute();
  for (std::uint32_t x = 0; x < width; ++x) {
    // Screen fraction s across the row; the plane parameter t with 1/w interpolated on screen.
    const float s = (static_cast<float>(x) + 0.5f) / 8.0f;
    const float expected = (s / 2.0f) / ((1.0f - s) + s / 2.0f);
    EXPECT_NEAR(colourAt(x, 4).x, expected, 2e-3) << "column " << x;
  }
}

TEST_F(RasterTest, TriangleCrossingTheNearPlaneIsClipped) {
  auto pipeline =
      makePipeline("test_colour", colourSignature, overBlend(), depthTest(ComparisonFunc::ALWAYS));
  open(*pipeline, fullViewport());
  // The left vertex lies behind the eye (z < 0); the part with z >= 0 remains.
  drawTriangles({at(0, 0, -1.0f, red), at(8, 0, 1.0f, red), at(0, 8, -1.0f, red)});
  closeAndExecute();
  EXPECT_EQ(colourAt(6, 0).x, 1.0f);
  EXPECT_EQ(colourAt(1, 1).x, 0.0f);
}

TEST_F(RasterTest, PictureDoesNotDependOnTheThreadCount) {
  auto pipeline = makePipeline("test_colour", colourSignature, overBlend(),
                               depthTest(ComparisonFunc::LESS_EQUAL));
  std::vector<ColourVertex> fan;
  for (int i = 0; i < 40; ++i) {
    const float a = static_cast<float>(i) * 0.37f;
    const core::Float4 c{std::sin(a) * 0.5f + 0.5f, std::cos(a) * 0.5f + 0.5f, 0.3f, 0.6f};
    fan.push_back(at(4, 4, 0.5f, c));
    fan.push_back(
        at(4 + 6 * std::cos(a), 4 + 6 * std::sin(a), 0.1f * static_cast<float>(i % 7), c));
    fan.push_back(at(4 + 6 * std::cos(a + 1), 4 + 6 * std::sin(a + 1), 0.3f, c));
  }
  const auto render = [&](int threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    clearColour({0, 0, 0, 1});
    const float one = 1.0f;
    for (std::uint32_t i = 0; i < width * height; ++i) {
      std::memcpy(depth->memory().data() + i * 4, &one, 4);
    }
    open(*pipeline, fullViewport());
    drawTriangles(fan);
    closeAndExecute();
    const auto bytes = target->memory();
    return std::vector<std::byte>(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(render(1), render(2));
}

// Draws wait in the list's queue only while nothing they read changes: a clear of their
// target, or new root constants, finds the draws before it drawn. Each sequence is drawn by
// the rasterizer's fast form (which queues) and its straightforward form (each draw on its
// own); both must give the known answer for a pixel of the left half (under both draws) and
// one of the right half (under the first only).
TEST_F(RasterTest, QueuedDrawsGiveThePicturesOfDrawsRunOneByOne) {
  const std::vector<ColourVertex> whole = {at(-1, -1, 0, red), at(20, -1, 0, red),
                                           at(-1, 20, 0, red)};
  const auto leftHalf = [](core::Float4 c) {
    return std::vector<ColourVertex>{at(-1, -1, 0, c), at(4, -1, 0, c), at(4, 20, 0, c),
                                     at(-1, -1, 0, c), at(4, 20, 0, c), at(-1, 20, 0, c)};
  };
  constexpr core::Float4 green{0, 1, 0, 1};
  constexpr core::Float4 blue{0, 0, 1, 1};
  struct Case {
    const char* name;
    std::function<void()> record;
    core::Float4 left, right;
  };
  std::shared_ptr<softgpu::PipelineState> colour;
  std::shared_ptr<softgpu::PipelineState> constants;
  const float bluePixel[4] = {blue.x, blue.y, blue.z, blue.w};
  const float redValues[4] = {1, 0, 0, 1};
  const float greenValues[4] = {0, 1, 0, 1};
  const Case cases[] = {
      {"draws in a row",
       [&] {
         open(*colour, fullViewport());
         drawTriangles(whole);
         drawTriangles(leftHalf(green));
       },
       {1, 1, 0, 2},
       {1, 0, 0, 1}},
      {"a clear between draws",
       [&] {
         open(*colour, fullViewport());
         drawTriangles(whole);
         list->clearRenderTargetView(rtvHeap->cpuDescriptorHandleForHeapStart(), bluePixel);
         drawTriangles(leftHalf(green));
       },
       {0, 1, 1, 2},
       {0, 0, 1, 1}},
      {"new root constants between draws",
       [&] {
         open(*constants, fullViewport());
         list->setGraphicsRoot32BitConstants(0, 4, redValues, 0);
         drawTriangles(whole);
         list->setGraphicsRoot32BitConstants(0, 4, greenValues, 0);
         drawTriangles(leftHalf(green));
       },
       {1, 1, 0, 2},
       {1, 0, 0, 1}},
  };
  colour = makePipeline("test_colour", colourSignature, additiveBlend(),
                        depthTest(ComparisonFunc::ALWAYS));
  constants = makePipeline("test_constants",
                           "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),"
                           "RootConstants(num32BitConstants=4, b0)",
                           additiveBlend(), depthTest(ComparisonFunc::ALWAYS));
  for (const Case& c : cases) {
    for (const auto form :
         {softgpu::RasterizerForm::FAST, softgpu::RasterizerForm::STRAIGHTFORWARD}) {
      SCOPED_TRACE(std::string(c.name) +
                   (form == softgpu::RasterizerForm::FAST ? ", fast" : ", straightforward"));
      softgpu::setRasterizerForm(form);
      clearColour({0, 0, 0, 0});
      c.record();
      closeAndExecute();
      softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
      const core::Float4 left = colourAt(1, 4);
      const core::Float4 right = colourAt(6, 4);
      EXPECT_EQ((std::array{left.x, left.y, left.z, left.w}),
                (std::array{c.left.x, c.left.y, c.left.z, c.left.w}));
      EXPECT_EQ((std::array{right.x, right.y, right.z, right.w}),
                (std::array{c.right.x, c.right.y, c.right.z, c.right.w}));
    }
  }
}

// A row form that reads the varyings of each run's first pixel alone, as a full-screen pass
// that reads a prepared image does: pixel i of a run gets the first pixel's colour with i / 8
// added to red. Registered with and without RasterProgram::rowReadsFirstVaryingsOnly; the
// rasterizer fills in the first pixel's varyings alone for the first, all of them for the
// second, and both must draw the same pixels and depths.
void firstVaryingsRow(const softgpu::PixelRow& row, const void*, float* rgba) {
  for (int i = 0; i < row.count; ++i) {
    rgba[i * 4] = row.varyings[0][0] + static_cast<float>(i) / 8.0f;
    rgba[i * 4 + 1] = row.varyings[1][0];
    rgba[i * 4 + 2] = row.varyings[2][0];
    rgba[i * 4 + 3] = row.varyings[3][0];
  }
}

void registerFirstVaryingsPrograms() {
  for (const bool firstOnly : {true, false}) {
    softgpu::RasterProgram program;
    program.name = firstOnly ? "test_first_varyings" : "test_all_varyings";
    program.inputSemantics = {"POSITION", "COLOR"};
    program.varyingCount = 4;
    program.vertex = colourVertex;
    program.pixel = colourPixel;
    program.row = firstVaryingsRow;
    program.rowReadsFirstVaryingsOnly = firstOnly;
    softgpu::registerRasterProgram(std::move(program));
  }
}

TEST_F(RasterTest, RowFormsReadingTheFirstPixelsVaryingsGetTheValuesOfEveryVarying) {
  registerFirstVaryingsPrograms();
  constexpr core::Float4 a{0.25f, 0.5f, 0.75f, 1.0f};
  constexpr core::Float4 b{1.5f, 0.125f, 2.0f, 0.5f};
  constexpr core::Float4 c{0.0f, 3.0f, 0.5f, 1.0f};
  struct Case {
    const char* name;
    ComparisonFunc depthFunction;
    std::vector<std::vector<ColourVertex>> draws;
    bool drawsAny;
  };
  const auto quad = [&](float z) {
    return std::vector<ColourVertex>{at(-1, -1, z, a), at(9, -1, z, b), at(9, 9, z, c),
                                     at(-1, -1, z, a), at(9, 9, z, c),  at(-1, 9, z, b)};
  };
  const Case cases[] = {
      // Depth +0 and one w: every pixel's depth is +0 without stepping the weights.
      {"a quad over the whole target at depth 0", ComparisonFunc::LESS_EQUAL, {quad(0.0f)}, true},
      {"a triangle over part of it at depth 0",
       ComparisonFunc::LESS_EQUAL,
       {{at(1, 0.5f, 0, a), at(7.5f, 2, 0, b), at(3, 7, 0, c)}},
       true},
      {"a quad at depth 0 that fails where a triangle at depth 0 came first",
       ComparisonFunc::LESS,
       {{at(0, 0, 0, c), at(8, 0, 0, b), at(0, 8, 0, a)}, quad(0.0f)},
       true},
      {"a quad at depth 0 that fails everywhere", ComparisonFunc::GREATER, {quad(0.0f)}, false},
      {"a quad at -0", ComparisonFunc::LESS_EQUAL, {quad(-0.0f)}, true},
      {"a triangle at depths 0.2 to 0.9",
       ComparisonFunc::LESS_EQUAL,
       {{at(0, 0, 0.2f, a), at(8, 1, 0.9f, b), at(2, 8, 0.5f, c)}},
       true},
      {"a triangle at depth 0 with a w of its own at each corner",
       ComparisonFunc::LESS_EQUAL,
       {{at(0, 0, 0, a, 1.0f), at(8, 1, 0, b, 2.0f), at(2, 8, 0, c, 4.0f)}},
       true},
  };
  for (const Case& test : cases) {
    for (const auto form :
         {softgpu::RasterizerForm::FAST, softgpu::RasterizerForm::STRAIGHTFORWARD}) {
      SCOPED_TRACE(std::string(test.name) +
                   (form == softgpu::RasterizerForm::FAST ? ", fast" : ", straightforward"));
      std::vector<core::Float4> colours[2];
      std::vector<float> depths[2];
      int drawn = 0;
      for (int program = 0; program < 2; ++program) {
        auto pipeline = makePipeline(program == 0 ? "test_first_varyings" : "test_all_varyings",
                                     colourSignature, overBlend(), depthTest(test.depthFunction));
        softgpu::setRasterizerForm(form);
        clearColour({0, 0, 0, 0});
        open(*pipeline, fullViewport());
        list->clearDepthStencilView(dsvHeap->cpuDescriptorHandleForHeapStart(),
                                    softgpu::ClearFlags::DEPTH, 1.0f, 0, {});
        for (const std::vector<ColourVertex>& draw : test.draws) {
          drawTriangles(draw);
        }
        closeAndExecute();
        softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
        for (std::uint32_t y = 0; y < height; ++y) {
          for (std::uint32_t x = 0; x < width; ++x) {
            colours[program].push_back(colourAt(x, y));
            depths[program].push_back(depthAt(x, y));
            drawn += program == 0 && depthAt(x, y) != 1.0f ? 1 : 0;
          }
        }
      }
      for (std::size_t i = 0; i < colours[0].size(); ++i) {
        const core::Float4& first = colours[0][i];
        const core::Float4& all = colours[1][i];
        EXPECT_EQ((std::array{first.x, first.y, first.z, first.w}),
                  (std::array{all.x, all.y, all.z, all.w}))
            << "pixel " << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(depths[0][i]),
                  std::bit_cast<std::uint32_t>(depths[1][i]))
            << "pixel " << i;
      }
      EXPECT_EQ(drawn > 0, test.drawsAny);
    }
  }
}

}  // namespace
}  // namespace softgpu_test
