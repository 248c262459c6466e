// Misuse is reported at once, naming the object and the call, and the operation is skipped.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

using softgpu::ComparisonFunc;
using softgpu::ResourceStates;

// Two triangles cover the whole target. Red runs from 0 at the left to 1 at the right and green
// from 0 at the top to 1 at the bottom, so a pixel well inside has both above zero if the colours
// are drawn as they are.
const std::vector<ColourVertex> fullQuad = {
    {{-1, 1, 0, 1}, {0, 0, 0, 1}}, {{1, 1, 0, 1}, {1, 0, 0, 1}},  {{1, -1, 0, 1}, {1, 1, 0, 1}},
    {{-1, 1, 0, 1}, {0, 0, 0, 1}}, {{1, -1, 0, 1}, {1, 1, 0, 1}}, {{-1, -1, 0, 1}, {0, 1, 0, 1}}};

// The texture and its heap are members so that they outlive the recording and execution in a
// test's body.
class ValidationTest : public SoftgpuFixture {
 protected:
  // A 2 x 2 texture in the given state, with its view at descriptor 0 of a two-slot heap.
  void makeTexture(ResourceStates state) {
    // As in D3D12, the CPU page property and memory pool are spelled out with the CUSTOM heap
    // type.
    softgpu::HeapProperties cpuWritable{softgpu::HeapType::CUSTOM,
                                        softgpu::CpuPageProperty::WRITE_BACK,
                                        softgpu::MemoryPool::L0, 0, 0};
    // The texels are not filled here, so tests that use this texture should check reports or
    // skipped draws and not sampled colours.
    device.createCommittedResource(
        cpuWritable, softgpu::HeapFlags::NONE,
        softgpu::ResourceDesc::texture2D(softgpu::Format::B8G8R8A8_UNORM, 2, 2), state, nullptr,
        texture);
    // The names of the texture and the heap are what the expected reports are searched for, so
    // changing one means changing the tests' word lists.
    texture->setName("test texture");
    softgpu::DescriptorHeapDesc desc{softgpu::DescriptorHeapType::CBV_SRV_UAV, 2,
                                     softgpu::DescriptorHeapFlags::SHADER_VISIBLE};
    device.createDescriptorHeap(desc, srvHeap);
    srvHeap->setName("test srv heap");
    device.createShaderResourceView(texture.get(), nullptr,
                                    srvHeap->cpuDescriptorHandleForHeapStart());
    // Both slots hold a valid view, so a table of two descriptors has no empty entry that could
    // add a report of its own.
    device.createShaderResourceView(texture.get(), nullptr,
                                    srvHeap->cpuDescriptorHandleForHeapStart().offset(1));
  }

  // Call this on an open list, after makeTexture has made the heap. The heap is set before the
  // table because the table's handle points into it, and a table whose heap is not current is
  // reported at the draw. The table must be root parameter 0 of the pipeline's signature.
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
                                        const std::vector<const char*>& words) {
  // The count is checked first, which makes reading messages[0] valid below. Requiring exactly one
  // report also catches a single mistake that sets off further reports.
  if (log.messages.size() != 1) {
    return ::testing::AssertionFailure() << log.messages.size() << " reports";
  }
  // Words are matched as substrings, in any order, so an entry may be a whole phrase.
  for (const char* word : words) {
    if (log.messages[0].find(word) == std::string::npos) {
      return ::testing::AssertionFailure() << "'" << word << "' missing in: " << log.messages[0];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ValidationTest, BarrierWhoseBeforeStateIsNotTheResourceState) {
  // Nothing hands the log to the device or the list, so constructing it is what starts the
  // collecting. It is made before the calls whose reports matter.
  ValidationLog log;
  list->reset(*allocator, nullptr);
  const auto barrier = softgpu::ResourceBarrier::makeTransition(
      target.get(), ResourceStates::RENDER_TARGET, ResourceStates::PIXEL_SHADER_RESOURCE);
  list->resourceBarrier({&barrier, 1});
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  // The log is read after execution, so a report counts whether it is made while recording or
  // while executing.
  queue.executeCommandLists(lists);
  EXPECT_TRUE(reportedOnce(log, {"ResourceBarrier", "test target", "RENDER_TARGET",
                                 "PIXEL_SHADER_RESOURCE", "test list"}));
}

TEST_F(ValidationTest, DrawIntoATargetNotInRenderTarget) {
  auto pipeline = makePipeline("test_colour", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT)",
                               overBlend(), depthTest(ComparisonFunc::ALWAYS));
  ValidationLog log;
  // The list is set up by hand here, without the fixture's open(), and no barrier is recorded that
  // would move the target to RENDER_TARGET.
  list->reset(*allocator, pipeline.get());
  const auto rtv = rtvHeap->cpuDescriptorHandleForHeapStart();
  list->omSetRenderTargets(1, &rtv, false, nullptr);
  list->setGraphicsRootSignature(pipeline->desc().rootSignature.get());
  const auto viewport = fullViewport();
  list->rsSetViewports({&viewport, 1});
  const softgpu::Rect scissor{0, 0, static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(height)};
  // The signature, viewport and scissor are all given, so that the target's state is the only
  // thing left to report. As in D3D12, the scissor rectangle always applies, and an empty one
  // would discard every pixel.
  list->rsSetScissorRects({&scissor, 1});
  drawTriangles(fullQuad);
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  queue.executeCommandLists(lists);
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "test target", "RENDER_TARGET"}));
  EXPECT_EQ(colourAt(7, 7).x, 0.0f);  // the draw was skipped
}

TEST_F(ValidationTest, SamplingATextureNotInAShaderResourceState) {
  // No barrier follows, so the texture is still in COPY_DEST when the draw reads it.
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

// The program reads t0[5], while the range declares two descriptors and the heap has two slots.
// Index 5 lies outside both, and the report expected is the one about the range.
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

// The same read of t0[5] through a range without an end, which leaves the heap's size as the
// limit. The table starts at slot 0, so the read falls on slot 5 of a heap that has slots 0 and 1.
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
  // Declared outside the block so that the address outlives the buffer it came from.
  softgpu::GpuVirtualAddress stale = 0;
  {
    auto buffer = makeUploadBuffer(green, sizeof green);
    stale = buffer->gpuVirtualAddress();
    // The fixture's references go here and the local one at the closing brace. If any reference
    // remained, the address would still resolve and the draw would be valid.
    keepAlive.clear();
  }
  ValidationLog log;
  open(*pipeline, fullViewport());
  // Setting the stale address must pass without a report: the one report expected names
  // DrawInstanced, where the address is resolved.
  list->setGraphicsRootConstantBufferView(0, stale);
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "b0", "resolves to no live buffer"}));
  EXPECT_EQ(colourAt(3, 3).y, 0.0f);
}

// The counterpart of the test above, with the buffer held until the list has run. Green reaching 1
// here shows that the 0 there comes from the skipped draw and not from the program.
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

// Root arguments against a root signature of one root CBV (b0), set on the graphics and the
// compute side of a list.
struct RootArgumentCase {
  const char* name;
  // When false, neither the graphics nor the compute side is given a signature before the argument
  // is set.
  bool setsRootSignature;
  // Records the calls under test into the open list, so each case chooses its own setter, index
  // and value.
  std::function<void(softgpu::CommandList&)> setArgument;
  std::vector<const char*> words;  // empty: no report
};

void PrintTo(const RootArgumentCase& rootArgumentCase, std::ostream* out) {
  *out << rootArgumentCase.name;
}

// SoftgpuFixture already is a GoogleTest fixture, so only the parameter interface is added;
// deriving from TestWithParam as well would bring in a second Test base.
class RootArgumentTest : public SoftgpuFixture,
                         public ::testing::WithParamInterface<RootArgumentCase> {};

TEST_P(RootArgumentTest, ArgumentsMustFitTheRootSignature) {
  auto pipeline =
      makePipeline("test_constants", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)",
                   overBlend(), depthTest(ComparisonFunc::ALWAYS));
  softgpu::RootSignature* rootSignature = pipeline->desc().rootSignature.get();
  rootSignature->setName("one-CBV root signature");
  ValidationLog log;
  // The pipeline carries a root signature, but that does not count as setting one: the case
  // without the calls below still expects the report of an argument set before any root signature.
  list->reset(*allocator, pipeline.get());
  if (GetParam().setsRootSignature) {
    // Both sides get the signature because the cases use graphics and compute setters alike, and
    // each side keeps its own.
    list->setGraphicsRootSignature(rootSignature);
    list->setComputeRootSignature(rootSignature);
  }
  GetParam().setArgument(*list);
  list->close();
  softgpu::CommandList* lists[] = {list.get()};
  // No draw or dispatch is recorded, so any report here concerns the setter and not the use of the
  // argument.
  queue.executeCommandLists(lists);
  if (GetParam().words.empty()) {
    EXPECT_TRUE(log.messages.empty()) << ::testing::PrintToString(log.messages);
  } else {
    // The parameter is constant and shared, so the list's name, which every report must carry, is
    // added to a copy.
    std::vector<const char*> words = GetParam().words;
    words.push_back("test list");
    EXPECT_TRUE(reportedOnce(log, words));
  }
}

// A null handle is enough, as the expected report is about the parameter's kind and not about
// where the handle points.
const softgpu::GpuDescriptorHandle noTable{};
// At namespace scope the constant can be named by a lambda without captures, and its address stays
// valid when the lambda runs later.
const std::uint32_t oneConstant = 7;

// The signature's sole parameter has index 0, so index 1 is the first that does not exist. Index
// 64 is beyond what any signature can hold: D3D12 limits one to 64 DWORDs and each parameter costs
// at least one, so 63 is the highest possible index.
INSTANTIATE_TEST_SUITE_P(
    Validation, RootArgumentTest,
    ::testing::Values(
        RootArgumentCase{"cbvAtTheCbvParameter",
                         true,
                         [](softgpu::CommandList& l) {
                           // No buffer is made for this address, and the case still expects no
                           // report, because the setters check the parameter's kind and leave the
                           // address to the draw. 0x1000 is a multiple of 256, the alignment D3D12
                           // asks of constant buffers.
                           l.setGraphicsRootConstantBufferView(0, 0x1000);
                           l.setComputeRootConstantBufferView(0, 0x1000);
                         },
                         {}},
        RootArgumentCase{
            "cbvPastTheLastParameter",
            true,
            [](softgpu::CommandList& l) { l.setGraphicsRootConstantBufferView(1, 0x1000); },
            {"SetGraphicsRootConstantBufferView", "one-CBV root signature",
             "root parameter 1 does not exist", "has 1 parameters"}},
        RootArgumentCase{
            "indexBeyondAnyRootSignature",
            true,
            [](softgpu::CommandList& l) { l.setComputeRootConstantBufferView(64, 0x1000); },
            {"SetComputeRootConstantBufferView", "root parameter 64 does not exist"}},
        RootArgumentCase{
            "srvAtTheCbvParameter",
            true,
            [](softgpu::CommandList& l) { l.setGraphicsRootShaderResourceView(0, 0x1000); },
            {"SetGraphicsRootShaderResourceView", "one-CBV root signature",
             "is a constant-buffer view, not a shader-resource view"}},
        RootArgumentCase{
            "computeSrvAtTheCbvParameter",
            true,
            [](softgpu::CommandList& l) { l.setComputeRootShaderResourceView(0, 0x1000); },
            {"SetComputeRootShaderResourceView",
             "is a constant-buffer view, not a shader-resource view"}},
        RootArgumentCase{
            "tableAtTheCbvParameter",
            true,
            [](softgpu::CommandList& l) { l.setGraphicsRootDescriptorTable(0, noTable); },
            {"SetGraphicsRootDescriptorTable", "not a descriptor table"}},
        RootArgumentCase{
            "computeTableAtTheCbvParameter",
            true,
            [](softgpu::CommandList& l) { l.setComputeRootDescriptorTable(0, noTable); },
            {"SetComputeRootDescriptorTable", "not a descriptor table"}},
        RootArgumentCase{
            "constantsAtTheCbvParameter",
            true,
            [](softgpu::CommandList& l) { l.setGraphicsRoot32BitConstants(0, 1, &oneConstant, 0); },
            {"SetGraphicsRoot32BitConstants", "not 32-bit constants"}},
        RootArgumentCase{
            "argumentBeforeAnyRootSignature",
            false,
            [](softgpu::CommandList& l) { l.setGraphicsRootConstantBufferView(0, 0x1000); },
            {"SetGraphicsRootConstantBufferView",
             "root parameter 0 is set before any root signature"}}),
    [](const ::testing::TestParamInfo<RootArgumentCase>& argument) {
      // GoogleTest builds the test's name from this, so case names must be unique and made of
      // letters, digits and underscores.
      return std::string(argument.param.name);
    });

TEST_F(ValidationTest, AnArgumentOfTheWrongKindIsNotSet) {
  auto pipeline =
      makePipeline("test_constants", "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)",
                   overBlend(), depthTest(ComparisonFunc::ALWAYS));
  const float green[4] = {0, 1, 0, 1};
  auto buffer = makeUploadBuffer(green, sizeof green);
  ValidationLog log;
  open(*pipeline, fullViewport());
  list->setGraphicsRootConstantBufferView(0, buffer->gpuVirtualAddress());
  // Had this replaced the argument, the draw would look for its constants at 0x10 and green would
  // not reach 1. The single report also shows that the draw itself found nothing wrong.
  list->setGraphicsRootShaderResourceView(0, 0x10);  // refused: the CBV stays
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"SetGraphicsRootShaderResourceView"}));
  EXPECT_EQ(colourAt(3, 3).y, 1.0f);
}

TEST_F(ValidationTest, ATableReadFromAHeapNoLongerCurrent) {
  makeTexture(ResourceStates::PIXEL_SHADER_RESOURCE);
  auto pipeline = makePipeline(
      "test_texture",
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),DescriptorTable(SRV(t0)),StaticSampler(s0)",
      overBlend(), depthTest(ComparisonFunc::ALWAYS));
  std::shared_ptr<softgpu::DescriptorHeap> otherHeap;
  // Shader visible and of the right type, so making it current is valid and adds no report of its
  // own.
  device.createDescriptorHeap(
      {softgpu::DescriptorHeapType::CBV_SRV_UAV, 1, softgpu::DescriptorHeapFlags::SHADER_VISIBLE},
      otherHeap);
  ValidationLog log;
  open(*pipeline, fullViewport());
  bindTextureTable();
  softgpu::DescriptorHeap* heaps[] = {otherHeap.get()};
  // This call replaces the whole set of current heaps, while root parameter 0 still points into
  // srvHeap. The mismatch is reported at the draw, since a list may still set the table again
  // before then.
  list->setDescriptorHeaps(heaps);
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"DrawInstanced", "test srv heap", "root parameter 0 (t0)",
                                 "no longer a current heap", "test list"}));
  EXPECT_EQ(colourAt(3, 3).w, 0.0f);  // the draw was skipped
}

TEST_F(ValidationTest, ATableSetAgainOnTheNewHeapIsRead) {
  makeTexture(ResourceStates::PIXEL_SHADER_RESOURCE);
  auto pipeline = makePipeline(
      "test_texture",
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),DescriptorTable(SRV(t0)),StaticSampler(s0)",
      overBlend(), depthTest(ComparisonFunc::ALWAYS));
  std::shared_ptr<softgpu::DescriptorHeap> otherHeap;
  device.createDescriptorHeap(
      {softgpu::DescriptorHeapType::CBV_SRV_UAV, 1, softgpu::DescriptorHeapFlags::SHADER_VISIBLE},
      otherHeap);
  open(*pipeline, fullViewport());
  softgpu::DescriptorHeap* heaps[] = {otherHeap.get()};
  // Makes the other heap current first, so that bindTextureTable has one to replace. It then sets
  // srvHeap and the table in that order, and the two agree at the draw.
  list->setDescriptorHeaps(heaps);
  bindTextureTable();  // replaces the heap and the table
  drawTriangles(fullQuad);
  closeAndExecute();
}

struct ShaderHeapCase {
  const char* name;
  softgpu::DescriptorHeapDesc first;
  // Without a value, only one heap is made and set.
  std::optional<softgpu::DescriptorHeapDesc> second;
  std::vector<const char*> words;  // empty: no report
};

void PrintTo(const ShaderHeapCase& shaderHeapCase, std::ostream* out) {
  *out << shaderHeapCase.name;
}

class ShaderHeapTest : public SoftgpuFixture,
                       public ::testing::WithParamInterface<ShaderHeapCase> {};

TEST_P(ShaderHeapTest, OnlyShaderVisibleHeapsOfShaderTypesCanBeSet) {
  std::vector<std::shared_ptr<softgpu::DescriptorHeap>> made;
  std::vector<softgpu::DescriptorHeap*> heaps;
  // The first description is wrapped in an optional so that both list elements have the same type.
  // The order matters, because the expected reports name the heaps by position.
  for (const auto& desc : {std::optional(GetParam().first), GetParam().second}) {
    if (desc) {
      // emplace_back returns a reference to the new empty pointer, which the device fills. The
      // reference is used only in this call, so a later reallocation of the vector cannot leave it
      // dangling.
      device.createDescriptorHeap(*desc, made.emplace_back());
      // The size already counts the new heap, so the names run from "heap 1".
      made.back()->setName("heap " + std::to_string(made.size()));
      // The raw pointers stay valid while the vector grows, because only the shared pointers move
      // and not the heaps they own.
      heaps.push_back(made.back().get());
    }
  }
  ValidationLog log;
  list->reset(*allocator, nullptr);
  list->setDescriptorHeaps(heaps);
  // The list is never executed, so the reports checked below must come while it is being recorded.
  list->close();
  if (GetParam().words.empty()) {
    EXPECT_TRUE(log.messages.empty()) << ::testing::PrintToString(log.messages);
  } else {
    std::vector<const char*> words = GetParam().words;
    words.insert(words.end(), {"SetDescriptorHeaps", "test list"});
    EXPECT_TRUE(reportedOnce(log, words));
  }
}

using softgpu::DescriptorHeapFlags;
using softgpu::DescriptorHeapType;
constexpr softgpu::DescriptorHeapDesc visibleViews{DescriptorHeapType::CBV_SRV_UAV, 1,
                                                   DescriptorHeapFlags::SHADER_VISIBLE};
constexpr softgpu::DescriptorHeapDesc visibleSamplers{DescriptorHeapType::SAMPLER, 1,
                                                      DescriptorHeapFlags::SHADER_VISIBLE};

// One heap of each shader type may be current at once, hence views with samplers pass and a second
// heap of views is refused by its own name. The RTV and DSV heaps are not shader visible either,
// but the one report expected for them is about their type.
INSTANTIATE_TEST_SUITE_P(
    Validation, ShaderHeapTest,
    ::testing::Values(ShaderHeapCase{"viewsAndSamplers", visibleViews, visibleSamplers, {}},
                      ShaderHeapCase{
                          "notShaderVisible",
                          {DescriptorHeapType::CBV_SRV_UAV, 1, DescriptorHeapFlags::NONE},
                          std::nullopt,
                          {"heap 1", "not shader visible"}},
                      ShaderHeapCase{"renderTargetHeap",
                                     {DescriptorHeapType::RTV, 1, DescriptorHeapFlags::NONE},
                                     std::nullopt,
                                     {"heap 1", "type RTV cannot be a shader heap"}},
                      ShaderHeapCase{"depthHeap",
                                     {DescriptorHeapType::DSV, 1, DescriptorHeapFlags::NONE},
                                     std::nullopt,
                                     {"heap 1", "type DSV cannot be a shader heap"}},
                      ShaderHeapCase{"twoViewHeaps",
                                     visibleViews,
                                     visibleViews,
                                     {"heap 2", "a second heap of type CBV_SRV_UAV"}}),
    [](const ::testing::TestParamInfo<ShaderHeapCase>& heapCase) {
      return std::string(heapCase.param.name);
    });

TEST_F(ValidationTest, ARefusedHeapLeavesTheCurrentHeap) {
  makeTexture(ResourceStates::PIXEL_SHADER_RESOURCE);
  auto pipeline = makePipeline(
      "test_texture",
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),DescriptorTable(SRV(t0)),StaticSampler(s0)",
      overBlend(), depthTest(ComparisonFunc::ALWAYS));
  std::shared_ptr<softgpu::DescriptorHeap> hidden;
  device.createDescriptorHeap({DescriptorHeapType::CBV_SRV_UAV, 1, DescriptorHeapFlags::NONE},
                              hidden);
  ValidationLog log;
  open(*pipeline, fullViewport());
  bindTextureTable();
  softgpu::DescriptorHeap* heaps[] = {hidden.get()};
  // If the refused call had changed the current heaps, the table set just before would point into
  // a heap no longer current and the draw would add a second report.
  list->setDescriptorHeaps(heaps);
  drawTriangles(fullQuad);
  closeAndExecute();
  EXPECT_TRUE(reportedOnce(log, {"SetDescriptorHeaps", "not shader visible"}));
}

TEST_F(ValidationTest, TwoListsRecordingOnOneAllocator) {
  allocator->setName("test allocator");
  ValidationLog log;
  // Resetting the list starts its recording, which claims the allocator until the list is closed.
  list->reset(*allocator, nullptr);  // "test list" records into the allocator
  std::shared_ptr<softgpu::CommandList> second;
  EXPECT_FALSE(softgpu::succeeded(
      device.createCommandList(0, softgpu::CommandListType::DIRECT, *allocator, nullptr, second)));
  // A failed creation must leave the output pointer empty.
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(
      reportedOnce(log, {"CreateCommandList", "test allocator", "'test list'", "still recording"}));

  std::shared_ptr<softgpu::CommandAllocator> otherAllocator;
  // The second list needs an allocator of its own to be created at all, since the first one is
  // still taken.
  device.createCommandAllocator(softgpu::CommandListType::DIRECT, otherAllocator);
  device.createCommandList(0, softgpu::CommandListType::DIRECT, *otherAllocator, nullptr, second);
  second->setName("second list");
  // A new list starts out recording, so it is closed before it can be reset onto another
  // allocator.
  second->close();
  // reportedOnce counts every message in the log, so the earlier report is removed before the next
  // check.
  log.messages.clear();
  EXPECT_FALSE(softgpu::succeeded(second->reset(*allocator, nullptr)));
  EXPECT_TRUE(reportedOnce(log, {"CommandList::Reset", "test allocator", "'test list'"}));
  // The refused reset leaves the list closed, which is what allows the same call to succeed
  // further down.
  EXPECT_TRUE(second->isClosed());

  log.messages.clear();
  // Closing the first list is enough to free the allocator; it need not be executed.
  list->close();
  EXPECT_EQ(second->reset(*allocator, nullptr), softgpu::S_OK);
  EXPECT_TRUE(log.messages.empty()) << ::testing::PrintToString(log.messages);
  second->close();
}

TEST_F(ValidationTest, AllocatorResetWhileAListRecords) {
  allocator->setName("test allocator");
  ValidationLog log;
  list->reset(*allocator, nullptr);
  // Resetting the allocator would reclaim the memory that the open list is still recording into,
  // so it is refused until the list is closed.
  EXPECT_FALSE(softgpu::succeeded(allocator->reset()));
  EXPECT_TRUE(reportedOnce(log, {"CommandAllocator::Reset", "test allocator", "'test list'"}));
  list->close();
  log.messages.clear();
  EXPECT_EQ(allocator->reset(), softgpu::S_OK);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(ValidationTest, AListReleasedWhileRecordingFreesItsAllocator) {
  std::shared_ptr<softgpu::CommandList> dropped;
  device.createCommandList(0, softgpu::CommandListType::DIRECT, *allocator, nullptr, dropped);
  ASSERT_NE(dropped, nullptr);
  // Creation alone registers the list as the one recording; no reset call is needed.
  EXPECT_EQ(allocator->recordingList(), dropped.get());
  // This is the shared pointer's reset, which destroys the list, and not CommandList::reset. The
  // list must then withdraw from the allocator, which would otherwise keep a dangling pointer and
  // refuse its own reset below.
  dropped.reset();
  EXPECT_EQ(allocator->recordingList(), nullptr);
  EXPECT_EQ(allocator->reset(), softgpu::S_OK);
}

}  // namespace
}  // namespace softgpu_test
