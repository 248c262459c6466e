// Draws large enough to span many tiles: triangles binned per tile must each reach every
// tile they overlap, exactly once, in submission order, whatever the thread count.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstddef>
#include <vector>

#include "softgpu/api/command_list.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

constexpr const char* colourSignature = "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)";

// 200 x 100 pixels: four columns and four rows of tiles, the last ones partial.
class TileBinningTest : public SoftgpuFixture {
 protected:
  TileBinningTest() {
    width = 200;
    height = 100;
  }

  ColourVertex at(float x, float y, core::Float4 c) const {
    return {{x / (static_cast<float>(width) / 2) - 1.0f,
             1.0f - y / (static_cast<float>(height) / 2), 0.0f, 1.0f},
            {c.x, c.y, c.z, c.w}};
  }

  // Overlapping opaque triangles of many sizes, some reaching outside the target (clipped) or
  // lying wholly beside it, in a fixed pseudo-random pattern.
  std::vector<std::vector<ColourVertex>> overlappingTriangles(int count) const {
    std::uint32_t state = 12345u;
    const auto next = [&state](float low, float high) {
      state = state * 1664525u + 1013904223u;
      return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    std::vector<std::vector<ColourVertex>> triangles;
    for (int i = 0; i < count; ++i) {
      const float size = next(2.0f, 90.0f);
      const float x = next(-60.0f, 260.0f);
      const float y = next(-40.0f, 140.0f);
      const core::Float4 colour{next(0, 1), next(0, 1), next(0, 1), 1.0f};
      triangles.push_back({at(x, y, colour), at(x + next(-size, size), y + size, colour),
                           at(x + size, y + next(-size, size), colour)});
    }
    return triangles;
  }

  std::vector<std::byte> targetBytes() const {
    const auto bytes = target->memory();
    return {bytes.begin(), bytes.end()};
  }
};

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

TEST_F(TileBinningTest, SmallTrianglesAcrossTileEdgesCoverEveryPixelOnce) {
  // Square cells from beyond the top-left to beyond the bottom-right corner, each two
  // triangles, all in one draw. Tiles start at columns 64, 128, 192 and rows 32, 64, 96.
  struct GridCase {
    const char* name;
    float cell;
    float start;
  };
  const GridCase cases[] = {
      {"edges anywhere against the tiles", 7.3f, -5.0f},
      {"edges just past a tile's first pixel centre", 8.0f, -7.3f},
      {"edges through the pixel centres on the tile edges", 16.0f, 0.5f},
      {"thousands of tiny triangles", 3.1f, -2.2f},
  };
  auto pipeline = makePipeline("test_colour", colourSignature, additiveBlend(),
                               depthTest(softgpu::ComparisonFunc::ALWAYS));
  const core::Float4 one{1, 0, 0, 0};
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearColour({0, 0, 0, 0});
    open(*pipeline, fullViewport());
    std::vector<ColourVertex> vertices;
    for (float y = c.start; y < 105.0f; y += c.cell) {
      for (float x = c.start; x < 205.0f; x += c.cell) {
        const ColourVertex a = at(x, y, one);
        const ColourVertex b = at(x + c.cell, y, one);
        const ColourVertex d = at(x + c.cell, y + c.cell, one);
        const ColourVertex e = at(x, y + c.cell, one);
        vertices.insert(vertices.end(), {a, b, d, a, d, e});
      }
    }
    drawTriangles(vertices);
    closeAndExecute();
    int wrong = 0;
    int firstX = -1;
    int firstY = -1;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        if (colourAt(x, y).x != 1.0f && wrong++ == 0) {
          firstX = static_cast<int>(x);
          firstY = static_cast<int>(y);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels not covered exactly once, the first at " << firstX << ", "
                        << firstY;
  }
}

TEST_F(TileBinningTest, OneDrawOfManyTrianglesEqualsOneDrawPerTriangleOnAnyThreadCount) {
  auto pipeline = makePipeline("test_colour", colourSignature, overBlend(),
                               depthTest(softgpu::ComparisonFunc::ALWAYS));
  const auto triangles = overlappingTriangles(600);
  const auto draw = [&](bool oneDraw) {
    clearColour({0, 0, 0, 1});
    open(*pipeline, fullViewport());
    if (oneDraw) {
      std::vector<ColourVertex> all;
      for (const auto& t : triangles) {
        all.insert(all.end(), t.begin(), t.end());
      }
      drawTriangles(all);
    } else {
      for (const auto& t : triangles) {
        drawTriangles(t);
      }
    }
    closeAndExecute();
    return targetBytes();
  };
  const std::vector<std::byte> separate = draw(false);
  EXPECT_EQ(draw(true), separate) << "one draw on all threads";
  {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(draw(true), separate) << "one draw on one thread";
  }
  // The pattern does reach the target.
  EXPECT_NE(colourAt(100, 50).x + colourAt(100, 50).y + colourAt(100, 50).z, 0.0f);
}

// A run of draws of many sizes, several longer than the blocks the fast rasterizer sets up
// together, every other one indexed with its vertices stored out of order (so a block's
// corners span far more vertices than it has) after a few unused ones, reached through a base
// vertex (so the lowest vertex a draw uses is not the buffer's first), with depths from before the
// near plane to beyond the far one, clip w from 0.5 to 2 (perspective-correct colours) and
// triangles reaching past the sides: the fast rasterizer must leave the very bytes of the
// straightforward one in target and depth buffer, on both cores and on one. Depth tested, the
// nearest surface shows; added up without a depth test, every fragment counts, also those of the
// parts beyond the clip planes; and with a program that has a block form, which the fast form
// shades vertices with.
TEST_F(TileBinningTest, ARunOfDrawsLeavesTheBytesOfTheStraightforwardRasterizer) {
  struct Case {
    const char* name;
    std::shared_ptr<softgpu::PipelineState> pipeline;
  };
  const Case cases[] = {
      {"nearest shows", makePipeline("test_colour", colourSignature, overBlend(),
                                     depthTest(softgpu::ComparisonFunc::LESS_EQUAL))},
      {"every fragment added", makePipeline("test_colour", colourSignature, additiveBlend(),
                                            depthTest(softgpu::ComparisonFunc::ALWAYS))},
      {"nearest shows, vertices shaded in blocks",
       makePipeline("test_colour_block", colourSignature, overBlend(),
                    depthTest(softgpu::ComparisonFunc::LESS_EQUAL))},
  };
  auto triangles = overlappingTriangles(900);
  std::uint32_t state = 777u;
  const auto next = [&state](float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (auto& triangle : triangles) {
    for (ColourVertex& v : triangle) {
      const float w = next(0.5f, 2.0f);
      v.position[2] = next(-0.3f, 1.3f) * w;
      v.position[0] *= w;
      v.position[1] *= w;
      v.position[3] = w;
      v.color[0] *= 0.05f;  // added up, many layers stay apart
    }
  }
  const std::size_t drawSizes[] = {1, 5, 129, 300, 2, 260, 203};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draw = [&](softgpu::RasterizerForm form) {
      softgpu::setRasterizerForm(form);
      clearColour({0, 0, 0, 1});
      open(*c.pipeline, fullViewport());
      list->clearDepthStencilView(dsvHeap->cpuDescriptorHandleForHeapStart(),
                                  softgpu::ClearFlags::DEPTH, 1.0f, 0, {});
      std::size_t first = 0;
      for (std::size_t d = 0; d < std::size(drawSizes); ++d) {
        std::vector<ColourVertex> vertices;
        for (std::size_t i = first; i < first + drawSizes[d]; ++i) {
          vertices.insert(vertices.end(), triangles[i].begin(), triangles[i].end());
        }
        first += drawSizes[d];
        if (d % 2 == 0) {
          drawTriangles(vertices);
          continue;
        }
        // Corner i's vertex stored at position i * 7 modulo the count (7 does not divide it)
        // after d + 2 unused ones; the indices count from the second of those, the base vertex
        // skips the first d + 1.
        const std::size_t count = vertices.size();
        const std::size_t unused = d + 2;
        std::vector<ColourVertex> scattered(unused + count);
        std::vector<std::uint32_t> indices(count);
        for (std::size_t i = 0; i < count; ++i) {
          indices[i] = static_cast<std::uint32_t>(1 + i * 7 % count);
          scattered[unused + i * 7 % count] = vertices[i];
        }
        drawIndexedTriangles(scattered, indices, static_cast<std::int32_t>(unused - 1));
      }
      closeAndExecute();
      softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
      std::vector<std::byte> bytes = targetBytes();
      const auto depthBytes = depth->memory();
      bytes.insert(bytes.end(), depthBytes.begin(), depthBytes.end());
      return bytes;
    };
    const std::vector<std::byte> straightforward = draw(softgpu::RasterizerForm::STRAIGHTFORWARD);
    EXPECT_EQ(draw(softgpu::RasterizerForm::FAST), straightforward) << "both cores";
    {
      const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_EQ(draw(softgpu::RasterizerForm::FAST), straightforward) << "one thread";
    }
    // The pattern does cover most of the target.
    int drawn = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        drawn += colourAt(x, y).x + colourAt(x, y).y + colourAt(x, y).z != 0.0f ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, static_cast<int>(width * height) / 2);
  }
}

}  // namespace
}  // namespace softgpu_test
