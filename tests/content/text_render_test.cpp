// drawText on the show's coloured-mesh pass: the glyph fronts land where the glyph's bitmap
// says, in blue, and the bitmap's holes stay the clear colour.

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "content/mesh_builders.h"
#include "content/mesh_list.h"
#include "content/placement.h"
#include "content/text_drawing.h"
#include "core/math.h"
#include "core/render_size.h"
#include "gpu/pipeline_settings.h"
#include "gpu/screen_pass.h"
#include "gpu/texture.h"
#include "shaders/programs.h"
#include "softgpu/memory/half.h"
#include "softgpu/presentation/surface.h"

namespace content {
namespace {

struct Colour {
  float r, g, b;
};

struct BitmapPixel {
  int column, row;
};

// Renders text into an offscreen target and reads it back. draw() fills the target,
// screenPosition() repeats the vertex transform on the CPU to find where a bitmap pixel should
// appear, and colourAt() fetches the colour there. Both sides use the same size_, view_ and
// projection_, so a change to one of these moves the drawing and the expectation together.
class TextRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::initGpuContext(gpu_, std::make_shared<softgpu::MemorySurface>());
    const shaders::ShaderSource& source = shaders::coloredMeshShader();
    // The view is one longer than the source text, so the byte after its last character must be
    // readable and is handed to the compiler too.
    const std::string_view text(source.text.data(), source.text.size() + 1);
    gpu::compileShader(gpu_, pass_, gpu::ShaderKind::VERTEX, text, "VSMain");
    gpu::compileShader(gpu_, pass_, gpu::ShaderKind::PIXEL, text, "PSMain");
    gpu::buildPipeline(gpu_, pass_, gpu::meshLayout, gpu::defaultBlendDesc(),
                       gpu::defaultRasterizerDesc());
    gpu::setFullViewport(gpu_, pass_, 0.0f, 1.0f);
    gpu::createRenderTexture(gpu_, target_, "textTarget");
    slots_.resize(4);
    for (gpu::ConstantBuffer& slot : slots_) {
      gpu::createConstantBuffer(gpu_, slot);
    }
  }
  void TearDown() override { gpu::shutdownGpu(gpu_); }

  void draw(const std::vector<Mesh>& meshList, std::u16string_view text, core::Float4 pen) {
    gpu::resetFrameAllocator(gpu_);
    softgpu::CommandList& list = gpu::openOnTarget(gpu_, pass_, target_);
    gpu::clearTarget(pass_, target_);
    drawText(meshList, slots_, list, text, pen, size_, view_, projection_);
    gpu::endPass(pass_);
    softgpu::CommandList* lists[] = {pass_.commandList.get()};
    gpu::executeCommandLists(gpu_, lists);
    // colourAt() reads the target's memory directly, so the submitted work has to be finished
    // before draw() returns.
    gpu::waitForGpu(gpu_);
  }

  // Where the centre of a glyph bitmap pixel lands on the target, drawn at pen.
  std::pair<int, int> screenPosition(const platform::GlyphBitmap& glyph, BitmapPixel pixel,
                                     core::Float4 pen) const {
    // Adding 0.5 aims at the centre of the pixel. Rows count downwards from the top of the cell,
    // so the glyph's own top is at ascent - originY.
    const float cellX = static_cast<float>(glyph.originX + pixel.column) + 0.5f;
    const float cellY = static_cast<float>(glyph.ascent - glyph.originY + pixel.row) + 0.5f;
    const core::Matrix mvp = core::matrixMultiply(
        core::matrixMultiply(makeModelMatrix(pen, {}, {size_, size_, size_, 0}), view_),
        projection_);
    // Maps cell pixels to model units at 0.04 each: x 0, 25 and 50 become -1, 0 and 1, while y
    // runs the other way from 1 to -1. The camera looks along +z, so z = -0.02 is on the side
    // facing it.
    const core::Float4 clip =
        core::transformPoint({0.04f * cellX - 1, 1 - 0.04f * cellY, -0.02f, 1}, mvp);
    // After the division by w, x and y run from -1 to 1 across the view; y is negated because rows
    // count downwards. A point at 0, 0 lands at half the width and half the height.
    return {static_cast<int>((clip.x / clip.w + 1) * 0.5f * core::renderWidth),
            static_cast<int>((1 - clip.y / clip.w) * 0.5f * core::renderHeight)};
  }

  Colour colourAt(std::pair<int, int> position) const {
    const softgpu::Resource& color = *target_.color;
    // rowPitch() is in bytes, so the row offset is added before the cast; after it, a step of 4
    // half floats is one texel. The position isn't checked and must lie inside the target.
    const auto* texel =
        reinterpret_cast<const std::uint16_t*>(
            color.memory().data() + static_cast<std::size_t>(position.second) * color.rowPitch()) +
        4 * position.first;
    return {softgpu::halfToFloat(texel[0]), softgpu::halfToFloat(texel[1]),
            softgpu::halfToFloat(texel[2])};
  }

  gpu::GpuContext gpu_;
  gpu::ScreenPass pass_;
  gpu::RenderTexture target_;
  std::vector<gpu::ConstantBuffer> slots_;
  const float size_ = 1.0f;
  const core::Matrix view_ = core::matrixLookToLH({0, 0, -1, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
  const core::Matrix projection_ = core::matrixPerspectiveFovLH(
      std::numbers::pi_v<float> / 3, static_cast<float>(core::renderWidth) / core::renderHeight,
      0.01f, 100.0f);
};

// A pixel whose whole 5 x 5 neighbourhood has the given solidity, away from the frame.
std::optional<BitmapPixel> findPixel(const platform::GlyphBitmap& glyph, bool solid) {
  const auto is = [&](int c, int r) {
    // Rows are pitch bytes apart, which need not equal the width.
    return (glyph.pixels[static_cast<std::size_t>(r) * glyph.pitch + c] > 0) == solid;
  };
  // Starting at 2 and stopping 2 short keeps the neighbourhood inside the bitmap: a width of 10
  // allows columns 2 to 7. A glyph under 5 pixels wide or high gives no result.
  for (int r = 2; r + 2 < static_cast<int>(glyph.height); ++r) {
    for (int c = 2; c + 2 < static_cast<int>(glyph.width); ++c) {
      bool uniform = true;
      for (int dr = -2; dr <= 2; ++dr) {
        for (int dc = -2; dc <= 2; ++dc) {
          uniform = uniform && is(c + dc, r + dr);
        }
      }
      if (uniform) {
        return BitmapPixel{c, r};
      }
    }
  }
  return std::nullopt;
}

TEST_F(TextRenderTest, GlyphFrontsAreBlueWhereTheBitmapIsCovered) {
  const std::vector<Mesh> meshList = buildMeshList(gpu_);
  platform::GlyphRasterizer rasterizer;
  const core::Float4 pen{-0.6f, 0.8f, 5.0f, 1.0f};
  draw(meshList, u"W", pen);

  const platform::GlyphBitmap w = rasterizer.rasterizeGlyph(u'W');
  const auto covered = findPixel(w, true);
  const auto hole = findPixel(w, false);
  // Either search may come back empty, and both results are dereferenced below.
  ASSERT_TRUE(covered && hole);
  const Colour front = colourAt(screenPosition(w, *covered, pen));
  EXPECT_EQ(front.r, 0.0f);
  EXPECT_EQ(front.g, 0.0f);
  EXPECT_EQ(front.b, 1.0f);
  const Colour empty = colourAt(screenPosition(w, *hole, pen));
  // Red and green at 1 with blue at 0 is the clear colour, so blue alone separates glyph from
  // background in the corner check below.
  EXPECT_EQ(empty.r, 1.0f);
  EXPECT_EQ(empty.g, 1.0f);
  EXPECT_EQ(empty.b, 0.0f);
  const Colour corner = colourAt({5, 5});
  EXPECT_EQ(corner.b, 0.0f);
}

}  // namespace
}  // namespace content
