// Misuse is reported at once, naming the object and the call, and the operation is skipped.

#include <gtest/gtest.h>

#include <string>

#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

using softgpu::ComparisonFunc;
using softgpu::ResourceStates;

const std::vector<ColourVertex> fullQuad = {
    {{-1, 1, 0, 1}, {0, 0, 0, 1}}, {{1, 1, 0, 1}, {1, 0, 0, 1}},  {{1, -1, 0, 1}, {1, 1, 0, 1}},
    {{-1, 1, 0, 1}, {0, 0, 0, 1}}, {{1, -1, 0, 1}, {1, 1, 0, 1}}, {{-1, -1, 0, 1}, {0, 1, 0, 1}}};

class ValidationTest : public SoftgpuFixture {
 protected:
  // A 2 x 2 texture in the given state, with its view at descriptor 0 of a two-slot heap.
  void makeTexture(ResourceStates state) {
    softgpu::HeapProperties cpuWritable{softgpu::HeapType::CUSTOM,
                                        softgpu::CpuPageProperty::WRITE_BACK,
                                        softgpu::MemoryPool::L0, 0, 0};
    device.createCommittedResource(
        cpuWritable, softgpu::HeapFlags::NONE,
        softgpu::ResourceDesc::texture2D(softgpu::Format::B8G8R8A8_UNORM, 2, 2), state, nullptr,
        texture);
    texture->setName("test texture");
    softgpu::DescriptorHeapDesc desc{softgpu::DescriptorHeapType::CBV_SRV_UAV, 2,
                                     softgpu::DescriptorHeapFlags::SHADER_VISIBLE};
    device.createDescriptorHeap(desc, srvHeap);
    srvHeap->setName("test srv heap");
    device.createShaderResourceView(texture.get(), nullptr,
                                    srvHeap->cpuDescriptorHandleForHeapStart());
    device.createShaderResourceView(texture.get(), nullptr,
                                    srvHeap->cpuDescriptorHandleForHeapStart().offset(1));
  }

  void bindTextureTable() {
    softgpu::DescriptorHeap* heaps[] = {srvHeap.get()};
    list->setDescriptorHeaps(heaps);
    list->setGraphicsRootDescriptorTable(0, srvHeap->gpuDescriptorHandleForHeapStart());
  }

  std::shared_ptr<softgpu::Resource> texture;
  std::shared_ptr<softgpu::DescriptorHeap> srvHeap;
};

// True when exactly one report came and it names every word given.
::testing::AssertionResult reportedOnce(const ValidationLog& log,
                                        std::initializer_list<const char*> words) {
  if (log.messages.size() != 1) {
    return ::testing::AssertionFailure() << log.messages.size() << " reports";
  }
  for (const char* word : words) {
    if (log.messages[0].find(word) == std::string::npos) {
      return ::testing::AssertionFailure() << "'" << word << "' missing in: " << log.messages[0];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ValidationTest, BarrierWhoseBeforeStateIsNotTheResourceState) {
  ValidationLog log;
  list->reset(*allocator, nullptr);
  const auto barrier = softgpu::ResourceBarrier::makeTransition(
      target.get(), ResourceStates::RENDER_TARGET, ResourceStates::PIXEL_SHADER_RESOURCE);
  list->resourceBarrier({&barrier, 1});
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  queue.executeCommandLists(lists);
  EXPECT_TRUE(reportedOnce(log, {"ResourceBarrier", "test target", "RENDER_TARGET",
                                 "PIXEL_SHADER_RESOURCE", "test list"}));
}

TEST_F(ValidationTest, DrawIntoATargetNotInRenderTarget) {
  auto pipeline = makePipeline("test_colour", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)",
                               overBlend(), depthTest(ComparisonFunc::ALWAYS));
  ValidationLog log;
  list->reset(*allocator, pipeline.get());
  const auto rtv = rtvHeap->cpuDescriptorHandleForHeapStart();
  list->omSetRenderTargets(1, &rtv, false, nullptr);
  list->setGraphicsRootSignature(pipeline->desc().rootSignature.get());
  const auto viewport = fullViewport();
  list->rsSetViewports({&viewport, 1});
  const softgpu::Rect scissor{0, 0, width, height};
  list->rsSetScissorRects({&scissor, 1});
  drawTriangles(fullQuad);
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  queue.executeCommandLists(lists);
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "test target", "RENDER_TARGET"}));
  EXPECT_EQ(colourAt(7, 7).x, 0.0f);  // the draw was skipped
}

TEST_F(ValidationTest, SamplingATextureNotInAShaderResourceState) {
  makeTexture(ResourceStates::COPY_DEST);
  auto pipeline = makePipeline(
      "test_texture",
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),DescriptorTable(SRV(t0)),StaticSampler(s0)",
      overBlend(), depthTest(ComparisonFunc::ALWAYS));
  ValidationLog log;
  open(*pipeline, fullViewport());
  bindTextureTable();
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "test texture", "COPY_DEST"}));
}

TEST_F(ValidationTest, DescriptorReadOutsideTheDeclaredRange) {
  makeTexture(ResourceStates::PIXEL_SHADER_RESOURCE);
  auto pipeline = makePipeline(
      "test_texture_array",
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),DescriptorTable(SRV(t0, numDescriptors=2))",
      overBlend(), depthTest(ComparisonFunc::ALWAYS));
  ValidationLog log;
  open(*pipeline, fullViewport());
  bindTextureTable();
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "test srv heap", "t0[5]", "outside the range"}));
}

TEST_F(ValidationTest, UnboundedRangeReadPastTheHeap) {
  makeTexture(ResourceStates::PIXEL_SHADER_RESOURCE);
  auto pipeline = makePipeline("test_texture_array",
                               "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),"
                               "DescriptorTable(SRV(t0, numDescriptors=unbounded))",
                               overBlend(), depthTest(ComparisonFunc::ALWAYS));
  ValidationLog log;
  open(*pipeline, fullViewport());
  bindTextureTable();
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"test srv heap", "outside the heap"}));
}

TEST_F(ValidationTest, ConstantBufferAddressOfAReleasedBuffer) {
  auto pipeline =
      makePipeline("test_constants", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)",
                   overBlend(), depthTest(ComparisonFunc::ALWAYS));
  const float green[4] = {0, 1, 0, 1};
  softgpu::GpuVirtualAddress stale = 0;
  {
    auto buffer = makeUploadBuffer(green, sizeof green);
    stale = buffer->gpuVirtualAddress();
    keepAlive.clear();
  }
  ValidationLog log;
  open(*pipeline, fullViewport());
  list->setGraphicsRootConstantBufferView(0, stale);
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "b0", "resolves to no live buffer"}));
  EXPECT_EQ(colourAt(3, 3).y, 0.0f);
}

TEST_F(ValidationTest, ConstantBufferAtALiveAddressIsRead) {
  auto pipeline =
      makePipeline("test_constants", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)",
                   overBlend(), depthTest(ComparisonFunc::ALWAYS));
  const float green[4] = {0, 1, 0, 1};
  auto buffer = makeUploadBuffer(green, sizeof green);
  open(*pipeline, fullViewport());
  list->setGraphicsRootConstantBufferView(0, buffer->gpuVirtualAddress());
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_EQ(colourAt(3, 3).y, 1.0f);
}

}  // namespace
}  // namespace softgpu_test
