// The loading-bar program drawn full-screen as the progress screen draws it, read back from
// the presented 8-bit image.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/pipeline_settings.h"
#include "gpu/screen_pass.h"
#include "gpu/screen_quad.h"
#include "shaders/programs.h"
#include "softgpu/presentation/surface.h"

namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// GoogleTest finds this through the type's namespace and prints colours instead of raw bytes when
// a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};
constexpr Rgb green{0, 255, 0};

class LoadingBarTest : public ::testing::TestWithParam<float> {
 protected:
  // The context comes first because the calls below build on it, and both entry points are
  // compiled before the pipeline that joins them.
  void SetUp() override {
    surface = std::make_shared<softgpu::MemorySurface>();
    gpu::initGpuContext(context, surface);
    const auto& source = shaders::loadingBarShader();
    pass.name = "progressPass";
    gpu::compileShader(context, pass, gpu::ShaderKind::VERTEX, source.text, "VSMain");
    gpu::compileShader(context, pass, gpu::ShaderKind::PIXEL, source.text, "PSMain");
    gpu::buildPipeline(context, pass, gpu::screenLayout, gpu::defaultBlendDesc(),
                       gpu::defaultRasterizerDesc());
    gpu::setFullViewport(context, pass, 0.0f, 0.0f);
    gpu::createConstantBuffer(context, timeBuffer);
    gpu::uploadScreenQuad(context, quad);
  }

  void drawProgressFrame(float fraction) {
    gpu::resetFrameAllocator(context);
    softgpu::CommandList& list = gpu::openOnBackBuffer(context, pass);
    // The clear colour is neither black, white nor green, so a pixel the program failed to paint
    // cannot pass for a painted one.
    gpu::clearBackBuffer(context, pass, {0.4f, 0.6f, 0.9f, 0.0f});
    // The fraction goes in at offset 0 of the constant buffer, before the draw that reads it.
    gpu::setFloat(timeBuffer, list, fraction, 0);
    gpu::drawMesh(quad, list);
    gpu::endPass(pass);
    softgpu::CommandList* lists[] = {&list};
    gpu::executeCommandLists(context, lists);
    gpu::waitForGpu(context);
    gpu::presentFrame(context);
  }

  // The presented pixel at uv (0, 0) lower left, (1, 1) upper right.
  Rgb at(float u, float v) const {
    const auto& image = surface->lastImage();
    const auto x = static_cast<std::size_t>(u * static_cast<float>(image.width));
    // Rows are stored from the top, so v is turned over: in an image 600 high, v = 0.6 is row 240.
    // u must stay below 1 and v above 0, or the index leaves its row or the image.
    const auto y = static_cast<std::size_t>((1.0f - v) * static_cast<float>(image.height));
    const std::uint8_t* p = &image.rgba[(y * image.width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  // Members are destroyed in reverse order, so the buffers and the pass go before the context they
  // were made with.
  std::shared_ptr<softgpu::MemorySurface> surface;
  gpu::GpuContext context;
  gpu::ScreenPass pass;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer quad;
};

TEST_P(LoadingBarTest, WhiteFrameAndGreenFillUpToTheFraction) {
  const float fraction = GetParam();
  drawProgressFrame(fraction);
  // Fractions above 1 are clamped: 0 ends the fill at 0.11, 0.5 at 0.5, and both 1 and 1.5 at
  // 0.89.
  const float fillEnd = 0.11f + 0.78f * std::min(fraction, 1.0f);

  // Outside the frame the program paints black over the clear colour.
  EXPECT_EQ(at(0.05f, 0.5f), black);
  EXPECT_EQ(at(0.5f, 0.6f), black);
  EXPECT_EQ(at(0.95f, 0.5f), black);
  EXPECT_EQ(at(0.5f, 0.3f), black);
  // The frame's border strips stay white.
  EXPECT_EQ(at(0.105f, 0.5f), white);
  EXPECT_EQ(at(0.5f, 0.455f), white);
  EXPECT_EQ(at(0.5f, 0.545f), white);
  EXPECT_EQ(at(0.895f, 0.5f), white);
  // The fill runs from 0.11 to its end; the rest of the inside is white.
  if (fillEnd > 0.12f) {
    // At fraction 0 the fill has no width and this probe would find white, hence the condition.
    EXPECT_EQ(at(0.115f, 0.5f), green);
    EXPECT_EQ(at(fillEnd - 0.005f, 0.5f), green);
  }
  // For a full bar this probe is at 0.894, on the white right border; for the others it falls on
  // the unfilled inside.
  EXPECT_EQ(at(fillEnd + 0.004f, 0.5f), white);
}

INSTANTIATE_TEST_SUITE_P(Fractions, LoadingBarTest, ::testing::Values(0.0f, 0.5f, 1.0f, 1.5f),
                         [](const ::testing::TestParamInfo<float>& fraction) {
                           // A test name cannot hold a decimal point, so 0.5 becomes tenths5 and
                           // 1.5 becomes tenths15.
                           return "tenths" + std::to_string(static_cast<int>(fraction.param * 10));
                         });

// A plain TEST_F on the parameterised fixture has no parameter, so GetParam must not be called
// here. Drawing twice in one context shows that the second frame takes the new fraction.
TEST_F(LoadingBarTest, EmptyAtZeroAndFullAtOne) {
  drawProgressFrame(0.0f);
  EXPECT_EQ(at(0.115f, 0.5f), white);
  drawProgressFrame(1.0f);
  EXPECT_EQ(at(0.885f, 0.5f), green);
  EXPECT_EQ(at(0.5f, 0.535f), green);
}

}  // namespace
