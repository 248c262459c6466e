// Clears that wait for the draws after them, which then clear each tile just before drawing
// it: whatever follows a clear (draws over a few tiles, over part of the target, more clears,
// nothing), the target and depth buffer end with the very bytes of clears done at once.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "softgpu/raster/rasterizer.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

constexpr const char* colourSignature = "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)";

// 200 x 100 pixels: four columns and four rows of tiles, the last ones partial.
class QueuedClearTest : public SoftgpuFixture {
 protected:
  QueuedClearTest() {
    width = 200;
    height = 100;
  }

  void SetUp() override {
    SoftgpuFixture::SetUp();
    pipeline = makePipeline("test_colour", colourSignature, overBlend(),
                            depthTest(softgpu::ComparisonFunc::LESS_EQUAL));
  }

  ColourVertex at(float x, float y, float z, core::Float4 c) const {
    return {{x / (static_cast<float>(width) / 2) - 1.0f,
             1.0f - y / (static_cast<float>(height) / 2), z, 1.0f},
            {c.x, c.y, c.z, c.w}};
  }

  // A triangle in the top left tile only, at depth z.
  std::vector<ColourVertex> cornerTriangle(float z, core::Float4 c) const {
    return {at(2, 2, z, c), at(30, 4, z, c), at(5, 25, z, c)};
  }

  void clearTarget(const core::Float4& colour) {
    const float values[4] = {colour.x, colour.y, colour.z, colour.w};
    list->clearRenderTargetView(rtvHeap->cpuDescriptorHandleForHeapStart(), values, {});
  }

  void clearDepth(float value) {
    list->clearDepthStencilView(dsvHeap->cpuDescriptorHandleForHeapStart(),
                                softgpu::ClearFlags::DEPTH, value, 0, {});
  }

  // Target and depth buffer start as a pattern no clear gives, then the list runs.
  std::vector<std::byte> run(const std::function<void()>& record) {
    for (auto* resource : {target.get(), depth.get()}) {
      auto memory = resource->memory();
      for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<std::byte>(i * 2654435761u >> 24);
      }
    }
    open(*pipeline, fullViewport());
    record();
    closeAndExecute();
    std::vector<std::byte> bytes(target->memory().begin(), target->memory().end());
    bytes.insert(bytes.end(), depth->memory().begin(), depth->memory().end());
    return bytes;
  }

  std::shared_ptr<softgpu::PipelineState> pipeline;
};

TEST_F(QueuedClearTest, EndsWithTheBytesOfClearsDoneAtOnce) {
  const core::Float4 green{0, 1, 0, 1};
  const core::Float4 blue{0, 0, 1, 1};
  const softgpu::Viewport leftHalf{0, 0, 100, 100, 0, 1};
  struct Case {
    const char* name;
    std::function<void()> record;
    core::Float4 farCorner;  // the bottom right pixel afterwards, which no triangle reaches
  };
  const Case cases[] = {
      {"clears, then a draw in one tile",
       [&] {
         clearTarget(green);
         clearDepth(0.5f);
         drawTriangles(cornerTriangle(0.7f, blue));  // behind the cleared depth: not drawn
         drawTriangles(cornerTriangle(0.3f, blue));
       },
       green},
      {"clears, then a draw whose viewport covers half the target",
       [&] {
         clearTarget(green);
         clearDepth(1.0f);
         list->rsSetViewports({&leftHalf, 1});
         drawTriangles(cornerTriangle(0.3f, blue));
       },
       green},
      {"a clear with no draw after it",
       [&] {
         drawTriangles(cornerTriangle(0.3f, blue));
         clearTarget(blue);
       },
       blue},
      {"draws, a clear, draws, a second clear of the target, draws",
       [&] {
         clearDepth(1.0f);
         drawTriangles(cornerTriangle(0.3f, green));
         clearTarget(green);
         drawTriangles(cornerTriangle(0.2f, blue));
         clearTarget(blue);
         clearDepth(0.25f);
         drawTriangles(cornerTriangle(0.1f, green));
       },
       blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    softgpu::setRasterizerForm(softgpu::RasterizerForm::STRAIGHTFORWARD);
    const std::vector<std::byte> atOnce = run(c.record);
    softgpu::setRasterizerForm(softgpu::RasterizerForm::FAST);
    EXPECT_EQ(run(c.record), atOnce);
    const core::Float4 corner = colourAt(width - 1, height - 1);
    EXPECT_EQ(corner.y, c.farCorner.y);
    EXPECT_EQ(corner.z, c.farCorner.z);
  }
}

}  // namespace
}  // namespace softgpu_test
