// The screen pictures' 3D content drawn with the show's passes: which pass draws on which
// effect target, which glyph buffers the texts write, and where content changes a picture.

#include "show/screen_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/mesh_builders.h"
#include "core/math.h"
#include "gpu/screen_quad.h"
#include "passes/screen_backgrounds.h"
#include "show/camera_route.h"
#include "show/screen_texts.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/validation/validation.h"

namespace show {
namespace {

using Picture = std::vector<std::byte>;

// Where a picture differs from another one, in texel columns and rows.
struct Changes {
  std::size_t count = 0;
  // The minima start above and the maxima below any real position, so the first changed texel sets
  // all four. They mean nothing while count is 0, which callers check first or rule out by their
  // choice of time.
  int minColumn = 1 << 30;
  int maxColumn = -1;
  int minRow = 1 << 30;
  int maxRow = -1;
};

class ScreenContent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the context is created, so a validation message during set-up fails the
    // test as well.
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
    ASSERT_TRUE(gpu::uploadScreenQuad(gpu, screenQuad));
  }

  void TearDown() override {
    gpu::shutdownGpu(gpu);
    gpu::destroyConstantBuffer(timeBuffer);
    destroyShowContent(*content);
    content.reset();
  }

  // Draws the backgrounds and, when asked, the content at show time t (t0 = t - 0.016), runs
  // the frame and returns the three pictures.
  std::vector<Picture> drawFrame(float showTime, bool withContent) {
    // The previous drawFrame waited for the GPU before returning, so no frame is still using the
    // allocator that is reset here.
    gpu::resetFrameAllocator(gpu);
    frameLists.clear();
    const passes::ScreenFrame frame{gpu, frameLists, screenQuad, showTime};
    passes::drawScreenBackgrounds(frame, content->passes, content->effectTargets, timeBuffer);
    if (withContent) {
      drawScreenContent(frame, *content, showTime - 0.016f);
    } else {
      // Takes the place of the box pass, so that target 2 holds a defined, cleared picture to
      // compare with instead of whatever it held before.
      drawBoxPassCleared(frame);
    }
    gpu::executeCommandLists(gpu, frameLists);
    gpu::waitForGpu(gpu);
    std::vector<Picture> pictures;
    for (const gpu::RenderTexture& target : content->effectTargets) {
      // Copied out, because the next drawFrame draws into the same targets.
      const auto bytes = target.color->memory();
      pictures.emplace_back(bytes.begin(), bytes.end());
    }
    return pictures;
  }

  // Effect target 2 as it is without content: cleared only.
  void drawBoxPassCleared(const passes::ScreenFrame& frame) {
    gpu::ScreenPass& pass = content->passes.boxPass;
    frame.frameLists.push_back(&gpu::openOnTarget(gpu, pass, content->effectTargets[2]));
    gpu::clearTarget(pass, content->effectTargets[2]);
    gpu::endPass(pass);
  }

  // Texels of 8 bytes (four halves), rows of the target's pitch.
  Changes compare(const Picture& before, const Picture& after) {
    // The pitch of target 0 serves for all three pictures, which relies on the targets having the
    // same layout.
    const std::uint32_t pitch = content->effectTargets[0].color->rowPitch();
    Changes changes;
    for (int row = 0; row < 600; ++row) {
      for (int column = 0; column < 800; ++column) {
        // Rows are stepped by the pitch, which may exceed 800 * 8 bytes. With a pitch of 6400,
        // column 3 of row 2 starts at 2 * 6400 + 24 = 12824.
        const std::size_t at = static_cast<std::size_t>(row) * pitch + 8u * column;
        if (!std::equal(&before[at], &before[at] + 6, &after[at])) {  // alpha aside
          ++changes.count;
          changes.minColumn = std::min(changes.minColumn, column);
          changes.maxColumn = std::max(changes.maxColumn, column);
          changes.minRow = std::min(changes.minRow, row);
          changes.maxRow = std::max(changes.maxRow, row);
        }
      }
    }
    return changes;
  }

  // Draws the same moment twice, first without and then with content. The backgrounds depend on
  // the time, so only equal times leave the content as the difference.
  Changes contentChanges(float showTime, std::size_t target) {
    const std::vector<Picture> plain = drawFrame(showTime, false);
    const std::vector<Picture> drawn = drawFrame(showTime, true);
    return compare(plain[target], drawn[target]);
  }

  gpu::GpuContext gpu;
  std::unique_ptr<ShowContent> content;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer screenQuad;
  passes::FrameLists frameLists;
};

TEST_F(ScreenContent, TextPassesThenTheBoxPassEachOnItsTarget) {
  gpu::resetFrameAllocator(gpu);
  const passes::ScreenFrame frame{gpu, frameLists, screenQuad, 10.0f};
  // Recorded directly instead of through drawFrame, so that frameLists holds the content's lists
  // alone, without those of the backgrounds.
  drawScreenContent(frame, *content, 9.984f);
  ASSERT_EQ(frameLists.size(), 3u);
  EXPECT_EQ(frameLists[0], content->passes.textPassA.commandList.get());
  EXPECT_EQ(frameLists[1], content->passes.textPassB.commandList.get());
  EXPECT_EQ(frameLists[2], content->passes.boxPass.commandList.get());
  // The order is already checked; running the lists lets validation see the recorded commands too.
  gpu::executeCommandLists(gpu, frameLists);
  gpu::waitForGpu(gpu);
}

TEST_F(ScreenContent, WritesTheBoxSlotAndOneSlotPerCharacterThatIsNotASpace) {
  drawFrame(10.0f, true);
  std::vector<bool> expected(glyphBufferCount, false);
  expected[boxSlot] = true;
  for (const ScreenText& text : {titleText, subtitleText, welcomeBanner, greetingBanner}) {
    for (std::size_t k = 0; k < text.text.size(); ++k) {
      // A space keeps its slot but leaves it unwritten: "A B" with firstSlot 5 would write slots 5
      // and 7 and leave 6 unmapped.
      expected[text.firstSlot + k] = text.text[k] != u' ';
    }
  }
  for (std::size_t slot = 0; slot < glyphBufferCount; ++slot) {
    EXPECT_EQ(content->glyphBuffers[slot].mapped != nullptr, expected[slot]) << slot;
  }
}

TEST_F(ScreenContent, BoxIsFilmedByTheOrbitCameraOfTheTimeBeforeTheAdvance) {
  drawFrame(10.0f, true);
  const core::Matrix model = core::matrixScaling(0.01f, 0.01f, 0.01f);
  // Model, view and projection are multiplied in row-vector order and the product is transposed,
  // as the buffer stores it. The view belongs to 9.984 s, the time drawFrame passes for the
  // content, not to the frame's 10 s.
  const core::Matrix expected = core::matrixTranspose(core::matrixMultiply(
      core::matrixMultiply(model, orbitView(10.0f - 0.016f)), showProjection()));
  core::Matrix stored;
  std::memcpy(&stored, content->glyphBuffers[boxSlot].mapped, sizeof stored);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(stored.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;
    }
  }
}

TEST_F(ScreenContent, WhereTheContentChangesThePictures) {
  struct Case {
    const char* what;
    float showTime;
    std::size_t target;
    bool changed;
    int minColumnAtLeast;  // of the changed texels
  };
  // The banner's x is 20 at 0 s, off the picture, and 20 - 4 * 5 = 0 at 5 s, the centre. Its text
  // runs to the right from there, so no change may lie left of column 300, which leaves 100
  // columns of margin before the middle at 400. A bound of 0 demands nothing.
  const Case cases[] = {
      {"titles have no size before 5 s", 3.0f, 0, false, 0},
      {"titles at full size", 8.0f, 0, true, 0},
      {"welcome banner still beyond the right edge", 0.0f, 1, false, 0},
      {"welcome banner starting at the centre", 5.0f, 1, true, 300},
      {"box on the plain target", 0.0f, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Changes changes = contentChanges(c.showTime, c.target);
    EXPECT_EQ(changes.count > 0, c.changed) << changes.count;
    if (changes.count > 0) {
      EXPECT_GE(changes.minColumn, c.minColumnAtLeast);
    }
  }
}

TEST_F(ScreenContent, TitleAboveTheMiddleAndSubtitleBelowIt) {
  // At 8 s both titles have their full size. They share target 0, so their changes merge into one
  // extent, which must reach to both sides of row 300, the middle of 600.
  const Changes changes = contentChanges(8.0f, 0);
  EXPECT_LT(changes.minRow, 300);
  EXPECT_GT(changes.maxRow, 300);
}

}  // namespace
}  // namespace show
