// The a-trous filter, which no frame draws, run once on one of the built filter passes. Its
// three images need one heap holding all three views: the show's one-descriptor heaps cannot
// bind them together, so the test makes that heap itself.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/render_size.h"
#include "gpu/gpu_buffer.h"
#include "passes_fixture.h"
#include "shaders/screen_constants.h"
#include "softgpu/memory/half.h"
#include "softgpu/raster/rasterizer.h"
#include "texels.h"

namespace passes_test {
namespace {

// Root parameters of the filter program: b0, then the tables of t0, t1 and t2.
constexpr std::uint32_t constantsParameter = 0;
constexpr std::uint32_t firstImageParameter = 1;

constexpr core::Float4 zero{0.0f, 0.0f, 0.0f, 0.0f};

using Image = std::function<core::Float4(int x, int y)>;

Image flat(core::Float4 c) {
  return [c](int, int) { return c; };
}

// a left of column 400, b from it on.
Image split(core::Float4 a, core::Float4 b) {
  return [a, b](int x, int) { return x < core::renderWidth / 2 ? a : b; };
}

class AtrousFilterTest : public PassesFixture {
 protected:
  void SetUp() override {
    PassesFixture::SetUp();
    const char* names[] = {"render", "normal", "world"};
    for (std::size_t i = 0; i < images.size(); ++i) {
      gpu::createRenderTexture(gpu, images[i], names[i]);
    }
    gpu::createRenderTexture(gpu, output, "filtered");
    softgpu::DescriptorHeapDesc heap;
    heap.type = softgpu::DescriptorHeapType::CBV_SRV_UAV;
    heap.numDescriptors = static_cast<std::uint32_t>(images.size());
    heap.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
    gpu.device->createDescriptorHeap(heap, imageHeap);
    for (std::uint32_t i = 0; i < images.size(); ++i) {
      softgpu::ShaderResourceViewDesc view;
      view.format = softgpu::Format::R16G16B16A16_FLOAT;
      gpu.device->createShaderResourceView(images[i].color.get(), &view,
                                           imageHeap->cpuDescriptorHandleForHeapStart().offset(i));
    }
  }

  void TearDown() override {
    softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
    PassesFixture::TearDown();
  }

  // One filter step over the three images into `output`.
  void filter(const Image& render, const Image& normal, const Image& world,
              const shaders::FilterConstants& constants) {
    fillTarget(images[0], render);
    fillTarget(images[1], normal);
    fillTarget(images[2], world);
    std::array<std::byte, gpu::constantBufferSize> block{};
    std::memcpy(block.data(), &constants, sizeof constants);
    const auto constantBuffer = gpu::createUploadBuffer(gpu, block.size(), block.data());
    ASSERT_TRUE(constantBuffer);

    gpu::ScreenPass& pass = passes.denoisePasses[0];
    gpu::resetFrameAllocator(gpu);
    softgpu::CommandList& list = gpu::openOnTarget(gpu, pass, output);
    frameLists.push_back(&list);
    gpu::clearTarget(pass, output);
    list.setGraphicsRootConstantBufferView(constantsParameter, constantBuffer->gpuVirtualAddress());
    softgpu::DescriptorHeap* heaps[] = {imageHeap.get()};
    list.setDescriptorHeaps(heaps);
    for (std::uint32_t i = 0; i < images.size(); ++i) {
      list.setGraphicsRootDescriptorTable(firstImageParameter + i,
                                          imageHeap->gpuDescriptorHandleForHeapStart().offset(i));
    }
    gpu::drawMesh(screenQuad, list);
    gpu::endPass(pass);
    submitFrame();
  }

  core::Float4 filtered(int x, int y) const { return readTexel(*output.color, x, y); }

  std::array<gpu::RenderTexture, 3> images;
  gpu::RenderTexture output;
  std::shared_ptr<softgpu::DescriptorHeap> imageHeap;
};

shaders::FilterConstants constants(float c_phi, float n_phi, float p_phi) {
  return {static_cast<float>(core::renderWidth),
          static_cast<float>(core::renderHeight),
          c_phi,
          n_phi,
          p_phi,
          1};
}

TEST_F(AtrousFilterTest, FlatImageStaysFlat) {
  const core::Float4 grey{0.3f, 0.5f, 0.7f, 0.0f};
  filter(flat(grey), flat({0, 0, 1, 0}), flat({1, 2, 3, 0}), constants(0.5f, 0.5f, 0.5f));
  int changed = 0;
  for (int y = 0; y < core::renderHeight; ++y) {
    for (int x = 0; x < core::renderWidth; ++x) {
      changed += nearlyEqualRgb(filtered(x, y), grey) ? 0 : 1;
    }
  }
  EXPECT_EQ(changed, 0);
}

// With weights that ignore the differences, one bright texel spreads as the kernel itself:
// (1, 4, 6, 4, 1) / 16 in each direction, each of the 25 taps once, nothing beyond.
TEST_F(AtrousFilterTest, ImpulseSpreadsAsTheFiveByFiveKernel) {
  constexpr int cx = 400;
  constexpr int cy = 300;
  const Image impulse = [](int x, int y) {
    return x == cx && y == cy ? core::Float4{1, 1, 1, 0} : zero;
  };
  filter(impulse, flat(zero), flat(zero), constants(1e9f, 1e9f, 1e9f));
  constexpr float taps[] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const bool inside = dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
      const float weight = inside ? taps[dx + 2] * taps[dy + 2] / 256.0f : 0.0f;
      EXPECT_NEAR(filtered(cx + dx, cy + dy).x, weight, 2e-4f) << "at " << dx << ", " << dy;
    }
  }
}

// A colour step that the colour weight lets through is blurred; the same step on a crease
// of the normals is kept.
TEST_F(AtrousFilterTest, EdgeInTheNormalsStopsTheBlur) {
  const core::Float4 dark{0.2f, 0.2f, 0.2f, 0.0f};
  const core::Float4 bright{0.8f, 0.8f, 0.8f, 0.0f};
  const Image step = split(dark, bright);
  const int lastDark = core::renderWidth / 2 - 1;

  filter(step, flat({0, 0, 1, 0}), flat(zero), constants(100.0f, 0.01f, 100.0f));
  EXPECT_GT(filtered(lastDark, 300).x, dark.x + 0.05f);

  filter(step, split({0, 0, 1, 0}, {1, 0, 0, 0}), flat(zero), constants(100.0f, 0.01f, 100.0f));
  EXPECT_NEAR(filtered(lastDark, 300).x, dark.x, 1e-3f);
  EXPECT_NEAR(filtered(lastDark + 1, 300).x, bright.x, 1e-3f);
}

// A value in [0, 1) that changes from texel to texel without pattern.
float scattered(int x, int y, int channel) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(channel) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffu) / 65536.0f;
}

// The row form filters the whole image in turns of rows one step apart, its planes reaching
// two steps past the edges with the texels the taps wrap to. Against the per-pixel form on
// noisy images, where every tap weighs something: a step of 3; 32 and 45, whose turns wrap
// from the image's last rows into other turns' first (600 rows are no multiple of them);
// and 450, whose taps wrap around the image more than once. The same half floats or ones a
// single half-float step away (the row form's exponential and sums round otherwise).
TEST_F(AtrousFilterTest, RowFormWithinAHalfStepOfThePerPixelFormForShortAndLongSteps) {
  const Image colour = [](int x, int y) {
    return core::Float4{scattered(x, y, 0), scattered(x, y, 1), scattered(x, y, 2), 1.0f};
  };
  const Image normal = [](int x, int y) {
    return core::Float4{0.1f * scattered(x, y, 3), 0.1f * scattered(x, y, 4), 1.0f, 1.0f};
  };
  const Image world = [](int x, int y) {
    return core::Float4{0.01f * static_cast<float>(x), 0.01f * static_cast<float>(y),
                        0.05f * scattered(x, y, 5), 1.0f};
  };
  for (const int step : {3, 32, 45, 450}) {
    SCOPED_TRACE("step " + std::to_string(step));
    shaders::FilterConstants filterConstants = constants(0.5f, 0.1f, 0.5f);
    filterConstants.stepwidth = step;
    softgpu::setPixelProgramForm(softgpu::PixelProgramForm::PER_PIXEL);
    filter(colour, normal, world, filterConstants);
    std::vector<core::Float4> reference;
    for (int y = 0; y < core::renderHeight; ++y) {
      for (int x = 0; x < core::renderWidth; ++x) {
        reference.push_back(filtered(x, y));
      }
    }
    softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
    filter(colour, normal, world, filterConstants);
    int largest = 0;
    int differing = 0;
    for (int y = 0; y < core::renderHeight; ++y) {
      for (int x = 0; x < core::renderWidth; ++x) {
        const core::Float4 fast = filtered(x, y);
        const core::Float4& expected =
            reference[static_cast<std::size_t>(y * core::renderWidth + x)];
        for (const auto& [a, b] : {std::pair{fast.x, expected.x}, std::pair{fast.y, expected.y},
                                   std::pair{fast.z, expected.z}}) {
          const int steps = std::abs(int{softgpu::floatToHalf(a)} - int{softgpu::floatToHalf(b)});
          largest = std::max(largest, steps);
          differing += steps != 0 ? 1 : 0;
        }
      }
    }
    EXPECT_LE(largest, 1);
    EXPECT_LT(differing, core::renderWidth * core::renderHeight * 3 / 1000);
    // The filter blends: the result is not the noisy input.
    EXPECT_GT(std::abs(reference[1000].x - colour(1000 % core::renderWidth, 1).x), 1e-3f);
  }
}

}  // namespace
}  // namespace passes_test
