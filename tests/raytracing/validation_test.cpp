// Misuse of the ray-tracing operations is reported by the device's validation.

#include <tbb/global_control.h>

#include <cstring>

#include "core/math.h"
#include "raytracing_fixture.h"
#include "softgpu/api/resource.h"
#include "softgpu/shading/shader_compiler.h"
#include "softgpu/validation/validation.h"

namespace raytracing_test {
namespace {

// Sets up a working scene, breaks one part of it and looks for fragments of the message that comes
// back. Tests that damage the shader tables pass a callback to traceWith, which runs it between
// writing the tables and recording the dispatch. The instance, heap and payload tests install
// their own validation handler around the call under test, and the library test reads the
// compiler's error text instead. The last test breaks nothing: it renders one scene under two
// thread limits and compares the output bytes.
class RayTracingValidationTest : public RayTracingFixture {
 protected:
  // Traces one frame after `corrupt` has changed the recorded tables; returns the reports.
  template <class Corrupt>
  std::vector<std::string> traceWith(Corrupt corrupt) {
    // Declared before the handler, whose lambda holds a reference to it, so it is still there when
    // the handler is destroyed.
    std::vector<std::string> reports;
    softgpu::ScopedValidationHandler collect(
        [&reports](const std::string& message) { reports.push_back(message); });
    // This text contains none of the fragments the callers look for, so a failed build fails their
    // expectation and shows up in its output.
    if (!raytracing::buildSceneAccelerationStructure(gpu, scene)) {
      return {"no top level"};
    }
    softgpu::CommandList* list = raytracing::beginRayTracingFrame(gpu, pipeline);
    raytracing::buildShaderTables(gpu, pipeline, scene);
    // Has to follow buildShaderTables, which would otherwise write over the damage, and precede
    // the recording, so that a changed stride goes into the dispatch.
    corrupt();
    raytracing::recordDispatchRays(gpu, pipeline, outputs, scene);
    list->close();
    softgpu::CommandList* const lists[] = {list};
    gpu::executeCommandLists(gpu, lists);
    // The list's work has to end while the handler is still installed and before the reports are
    // handed back.
    gpu::waitForGpu(gpu);
    return reports;
  }

  void addOneQuad() {
    TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
    raytracing::addInstance(scene, quad.structure,
                            instanceConstants(core::matrixTranslation(0, 0, 5), 1.0f, 0.0f));
  }
};

// Matches a fragment anywhere in any one report. With no reports at all the answer is false, so
// silence fails the test.
bool mentions(const std::vector<std::string>& reports, const std::string& text) {
  for (const std::string& report : reports) {
    if (report.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(RayTracingValidationTest, ARecordArgumentThatResolvesToNoBufferIsReported) {
  addOneQuad();
  const auto reports = traceWith([this] {
    const softgpu::GpuVirtualAddress stale = 0x10;
    // A record starts with its 32-byte shader identifier, so byte 40 falls among the arguments
    // behind it. The identifier stays intact and the program is still found.
    std::memcpy(pipeline.hitGroupTable->memory().data() + 40, &stale, sizeof stale);
  });
  EXPECT_TRUE(mentions(reports, "resolves to no live buffer")) << ::testing::PrintToString(reports);
}

TEST_F(RayTracingValidationTest, AHitGroupStrideTooSmallForTheRecordIsReported) {
  addOneQuad();
  // 32 bytes hold the identifier but no arguments. The table's bytes keep the layout they were
  // built with; only the stride changes.
  const auto reports = traceWith([this] { pipeline.hitGroupStride = 32; });
  EXPECT_TRUE(mentions(reports, "smaller than a record")) << ::testing::PrintToString(reports);
}

TEST_F(RayTracingValidationTest, AnIdentifierOfNoProgramIsReported) {
  addOneQuad();
  // XOR with a nonzero value changes the byte whatever it held, so the first identifier is sure to
  // differ.
  const auto reports =
      traceWith([this] { pipeline.hitGroupTable->memory()[3] ^= std::byte{0x5a}; });
  EXPECT_TRUE(mentions(reports, "not one of pipeline")) << ::testing::PrintToString(reports);
}

TEST_F(RayTracingValidationTest, AnInstanceNamingNoBottomLevelIsReported) {
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  raytracing::MeshAccelerationStructure empty = quad.structure;
  // Only the copy loses its result; the quad's own structure keeps its reference.
  empty.result.reset();
  raytracing::addInstance(scene, empty, instanceConstants(core::matrixIdentity(), 0, 0));
  std::vector<std::string> reports;
  softgpu::ScopedValidationHandler collect(
      [&reports](const std::string& message) { reports.push_back(message); });
  // The build alone must raise the report, so nothing is dispatched, and its return value is left
  // unchecked.
  raytracing::buildSceneAccelerationStructure(gpu, scene);
  EXPECT_TRUE(mentions(reports, "holds no live bottom-level structure"))
      << ::testing::PrintToString(reports);
}

TEST_F(RayTracingValidationTest, ADispatchReadingTablesOfAReplacedHeapIsReported) {
  addOneQuad();
  std::vector<std::string> reports;
  softgpu::ScopedValidationHandler collect(
      [&reports](const std::string& message) { reports.push_back(message); });
  ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
  softgpu::CommandList* list = raytracing::beginRayTracingFrame(gpu, pipeline);
  raytracing::buildShaderTables(gpu, pipeline, scene);
  raytracing::recordDispatchRays(gpu, pipeline, outputs, scene);
  // The output tables stay set on the frame heap while another heap becomes current.
  std::shared_ptr<softgpu::DescriptorHeap> other;
  gpu.device->createDescriptorHeap(
      {softgpu::DescriptorHeapType::CBV_SRV_UAV, 1, softgpu::DescriptorHeapFlags::SHADER_VISIBLE},
      other);
  softgpu::DescriptorHeap* const heaps[] = {other.get()};
  // Comes after the first dispatch is recorded, so that one still has the frame heap current and
  // only the second meets the replacement.
  list->setDescriptorHeaps(heaps);
  softgpu::DispatchRaysDesc again;
  again.rayGenerationShaderRecord = {pipeline.rayGenTable->gpuVirtualAddress(),
                                     pipeline.rayGenTable->desc().width};
  again.missShaderTable = {pipeline.missTable->gpuVirtualAddress(),
                           pipeline.missTable->desc().width, pipeline.missStride};
  again.hitGroupTable = {pipeline.hitGroupTable->gpuVirtualAddress(),
                         pipeline.hitGroupTable->desc().width, pipeline.hitGroupStride};
  again.width = 8;
  again.height = 8;
  again.depth = 1;
  list->dispatchRays(again);
  list->close();
  softgpu::CommandList* const lists[] = {list};
  gpu::executeCommandLists(gpu, lists);
  gpu::waitForGpu(gpu);
  // Execution has finished by now, so a complaint about either dispatch would be counted.
  ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);  // the first dispatch ran
  for (const char* word : {"DispatchRays", "ray-tracing frame heap", "(u0)",
                           "no longer a current heap", "'ray tracing'"}) {
    EXPECT_NE(reports[0].find(word), std::string::npos) << word << " in " << reports[0];
  }
}

TEST_F(RayTracingValidationTest, APayloadLargerThanTheShaderConfigIsRefused) {
  softgpu::StateObjectDesc desc = pipeline.stateObjectDesc;
  // One 32-bit value short of what the shaders' payload needs. The description is a copy, so the
  // fixture's pipeline is untouched.
  desc.maxPayloadSizeInBytes = shaders::rayPayloadSize - 4;
  std::vector<std::string> reports;
  softgpu::ScopedValidationHandler collect(
      [&reports](const std::string& message) { reports.push_back(message); });
  std::shared_ptr<softgpu::StateObject> stateObject;
  EXPECT_FALSE(softgpu::succeeded(gpu.device->createStateObject(desc, stateObject)));
  EXPECT_EQ(stateObject, nullptr);
  EXPECT_TRUE(mentions(reports, "payload")) << ::testing::PrintToString(reports);
}

TEST_F(RayTracingValidationTest, ALibraryTextMissingAnExportDoesNotCompile) {
  // The text defines the ray-generation entry point only, and the error has to name a missing one.
  const softgpu::CompileResult result = gpu.shaderCompiler->compile(
      "broken.hlsl", "// softgpu-program: raytracing\nvoid qorRaygenShader() {}\n", "", "lib_6_3");
  EXPECT_EQ(result.bytecode, nullptr);
  EXPECT_NE(result.errors.find("qorClosestHitShader"), std::string::npos) << result.errors;
}

TEST_F(RayTracingValidationTest, ThePictureDoesNotDependOnTheThreadCount) {
  TestMesh& grey = addQuad(1.0f, {0.5f, 0.6f, 0.7f, 1.0f});
  TestMesh& panel = addQuad(3.0f, {1.0f, 0.5f, 0.25f, 1.0f});
  raytracing::addInstance(scene, grey.structure,
                          instanceConstants(core::matrixRotationY(0.5f), 0.0f, 0.5f));
  // The left matrix applies first, so the panel tilts about its own centre and then moves to z =
  // 8. The other order would swing the centre around the origin, to a depth of about 8 * cos 0.3 =
  // 7.6.
  raytracing::addInstance(scene, panel.structure,
                          instanceConstants(core::matrixMultiply(core::matrixRotationX(0.3f),
                                                                 core::matrixTranslation(0, 0, 8)),
                                            1.0f, 0.0f));
  raytracing::addInstance(scene, grey.structure,
                          instanceConstants(core::matrixTranslation(0.5f, 0.2f, 4), 0.0f, 0.8f));
  // Time and lights are set once, before the loop, so both frames get the same inputs.
  pipeline.sceneConstants.time = 1.5f;
  for (auto& light : pipeline.sceneConstants.lightPos) {
    light = {0.1f, 0.2f, -0.5f, 1.0f};
  }
  std::vector<std::byte> images[2];
  for (int threads : {1, 2}) {
    // The limit lasts for one pass of the loop, so the limit of 1 is gone before the pass with 2
    // starts.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    ASSERT_TRUE(traceFrame());
    for (const auto& image : outputs.images) {
      // Appends every output image in turn, so the final comparison covers them all byte for byte,
      // with no tolerance for rounding.
      images[threads - 1].insert(images[threads - 1].end(), image->memory().begin(),
                                 image->memory().end());
    }
  }
  EXPECT_TRUE(images[0] == images[1]);
}

}  // namespace
}  // namespace raytracing_test
