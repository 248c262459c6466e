// The fast forms against their straightforward references, on the show's screen passes drawn
// both ways at several show times, which must leave identical bytes: the row forms of the
// screen programs against their per-pixel forms, and the rasterizer's fast form (draws queued
// and rasterised together) against its straightforward form.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/mesh_builders.h"
#include "gpu/screen_quad.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "show/screen_content.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu/validation/validation.h"

namespace show {
namespace {

using Picture = std::vector<std::byte>;

constexpr core::Float4 clearColour{0.4f, 0.6f, 0.9f, 0.0f};

// Grid at rest, rising, risen; rings appearing; letters and ball in the room; fades.
constexpr float showTimes[] = {0.0f, 6.0f, 9.5f, 13.0f, 20.0f, 45.0f, 60.0f, 86.5f, 95.0f, 102.0f};

// Differing texels of two pictures of 8-byte texels, and the first one; empty when equal.
std::string differences(const Picture& reference, const Picture& fast) {
  std::size_t count = 0;
  std::size_t first = 0;
  for (std::size_t at = 0; at + 8 <= reference.size(); at += 8) {
    if (!std::equal(&reference[at], &reference[at] + 8, &fast[at])) {
      first = count == 0 ? at / 8 : first;
      ++count;
    }
  }
  return count == 0 ? std::string()
                    : std::to_string(count) + " texels differ, the first is texel " +
                          std::to_string(first);
}

class RowForms : public ::testing::Test {
 protected:
  void SetUp() override {
    softgpu::setValidationHandler(
        [](const std::string& message) { ADD_FAILURE() << "softgpu validation: " << message; });
    ASSERT_EQ(gpu::initGpuContext(gpu, std::make_shared<softgpu::MemorySurface>()), softgpu::S_OK);
    content = std::make_unique<ShowContent>();
    for (std::size_t i = 0; i < content->effectTargets.size(); ++i) {
      gpu::createRenderTexture(gpu, content->effectTargets[i],
                               "effectTargets[" + std::to_string(i) + "]");
    }
    content->cornellBoxMesh = content::makeCornellBoxMesh(gpu);
    content->meshList = content::buildMeshList(gpu);
    passes::buildScreenPasses(gpu, content->passes);
    for (gpu::ConstantBuffer& buffer : content->glyphBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
    gpu::createConstantBuffer(gpu, timeBuffer);
    for (gpu::ConstantBuffer& buffer : spriteOffsetBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
    ASSERT_TRUE(gpu::uploadScreenQuad(gpu, screenQuad));
  }

  void TearDown() override {
    softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE);
    softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
    gpu::shutdownGpu(gpu);
    for (gpu::ConstantBuffer& buffer : spriteOffsetBuffers) {
      gpu::destroyConstantBuffer(buffer);
    }
    gpu::destroyConstantBuffer(timeBuffer);
    destroyShowContent(*content);
    content.reset();
  }

  passes::ScreenFrame frameAt(float showTime) {
    gpu::resetFrameAllocator(gpu);
    frameLists.clear();
    return {gpu, frameLists, screenQuad, showTime};
  }

  void submit() {
    gpu::executeCommandLists(gpu, frameLists);
    gpu::waitForGpu(gpu);
    frameLists.clear();
  }

  void backgrounds(const passes::ScreenFrame& frame) {
    passes::drawScreenBackgrounds(frame, content->passes, content->effectTargets, timeBuffer);
  }

  // Draws every pass case at every show time, once after `reference` and once after `fast`
  // selected the form under test, and compares the pictures.
  void expectSamePictures(const std::function<void()>& reference,
                          const std::function<void()>& fast) {
    // Each pass with the pictures it leaves: the backgrounds (line grid, circles), the texts
    // and the box over them, the sprite on the back buffer, and the composite of a picture
    // with values beyond 0..1 (the line grid with its titles).
    struct PassCase {
      const char* name;
      std::function<std::vector<Picture>(float showTime)> draw;
    };
    const PassCase passCases[] = {
        {"line grid and circles",
         [&](float t) -> std::vector<Picture> {
           backgrounds(frameAt(t));
           submit();
           return std::vector<Picture>{bytesOf(*content->effectTargets[0].color),
                                       bytesOf(*content->effectTargets[1].color)};
         }},
        {"texts and box",
         [&](float t) -> std::vector<Picture> {
           const passes::ScreenFrame frame = frameAt(t);
           backgrounds(frame);
           drawScreenContent(frame, *content, t - 0.016f);
           submit();
           std::vector<Picture> pictures;
           for (const gpu::RenderTexture& target : content->effectTargets) {
             pictures.push_back(bytesOf(*target.color));
             pictures.push_back(bytesOf(*target.depth));
           }
           return pictures;
         }},
        {"sprite",
         [&](float t) -> std::vector<Picture> {
           const passes::ScreenFrame frame = frameAt(t);
           backgrounds(frame);
           passes::drawSprite(frame, content->passes, content->effectTargets, spriteOffsetBuffers,
                              clearColour);
           submit();
           return std::vector<Picture>{bytesOf(*gpu.backBuffers[gpu.frameIndex])};
         }},
        {"composite",
         [&](float t) -> std::vector<Picture> {
           const passes::ScreenFrame frame = frameAt(t);
           backgrounds(frame);
           drawScreenContent(frame, *content, t - 0.016f);
           passes::drawComposite(frame, content->passes, timeBuffer, content->effectTargets[0]);
           submit();
           return std::vector<Picture>{bytesOf(*gpu.backBuffers[gpu.frameIndex])};
         }},
    };
    for (const PassCase& pass : passCases) {
      for (const float t : showTimes) {
        SCOPED_TRACE(std::string(pass.name) + " at " + std::to_string(t) + " s");
        reference();
        const std::vector<Picture> referencePictures = pass.draw(t);
        fast();
        const std::vector<Picture> fastPictures = pass.draw(t);
        ASSERT_EQ(referencePictures.size(), fastPictures.size());
        for (std::size_t k = 0; k < referencePictures.size(); ++k) {
          ASSERT_EQ(referencePictures[k].size(), fastPictures[k].size());
          EXPECT_EQ(differences(referencePictures[k], fastPictures[k]), "") << "picture " << k;
        }
      }
    }
  }

  static Picture bytesOf(const softgpu::Resource& resource) {
    const auto bytes = resource.memory();
    return {bytes.begin(), bytes.end()};
  }

  gpu::GpuContext gpu;
  std::unique_ptr<ShowContent> content;
  gpu::ConstantBuffer timeBuffer;
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

TEST_F(RowForms, EveryScreenPassLeavesTheBytesOfItsPerPixelForm) {
  expectSamePictures(
      [] { softgpu::setPixelProgramForm(softgpu::PixelProgramForm::PER_PIXEL); },
      [] { softgpu::setPixelProgramForm(softgpu::PixelProgramForm::ROWS_WHERE_AVAILABLE); });
}

TEST_F(RowForms, EveryScreenPassLeavesTheBytesOfTheStraightforwardRasterizer) {
  expectSamePictures([] { softgpu::setRasterizerForm(softgpu::RasterizerForm::STRAIGHTFORWARD); },
                     [] { softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST); });
}

}  // namespace
}  // namespace show
