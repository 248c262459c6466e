/*
 * Sets up a software GPU with a ray tracing pipeline, places small meshes in a scene, traces one
 * frame at a time and reads single pixels back for the tests to check. SetUp must have created the
 * context, the outputs and the pipeline before meshes are added or a probe program is put in. A
 * test then adds meshes, registers instances of their structures in the shared scene, calls
 * traceFrame and reads texels. The camera's matrix and primaryDirection describe the same view, so
 * expected hits can be worked out without the traced images.
 */
#include "raytracing_fixture.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/render_size.h"
#include "softgpu/api/resource.h"
#include "softgpu/memory/half.h"
#include "softgpu/shading/shader_compiler.h"

namespace raytracing_test {
namespace {

// pixelOf in known_answer_test.cpp repeats this value, so the two must change together.
constexpr float fieldOfView = 1.0471976f;  // 60 degrees

core::Matrix viewProjection() {
  const core::Matrix view = core::matrixLookToLH({0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
  const core::Matrix projection = core::matrixPerspectiveFovLH(
      fieldOfView, static_cast<float>(core::renderWidth) / core::renderHeight, 0.1f, 100.0f);
  return core::matrixMultiply(view, projection);
}

void uploadMesh(const gpu::GpuContext& gpu, TestMesh& mesh, std::span<const core::Vertex> vertices,
                std::span<const std::uint32_t> indices) {
  ASSERT_TRUE(gpu::uploadVertexBuffer(gpu, mesh.vertexBuffer, vertices.data(), sizeof(core::Vertex),
                                      static_cast<std::uint32_t>(vertices.size_bytes())));
  ASSERT_TRUE(gpu::uploadIndexBuffer(gpu, mesh.indexBuffer, indices.data(),
                                     static_cast<std::uint32_t>(indices.size_bytes())));
}

}  // namespace

// The inverse of the transpose equals the transpose of the inverse, so invViewProj holds the
// inverse view-projection in transposed layout.
shaders::SceneConstantBuffer cameraAtOrigin() {
  shaders::SceneConstantBuffer constants;
  constants.cameraPos = {0, 0, 0, 1};
  constants.invViewProj = core::matrixInverse(core::matrixTranspose(viewProjection()));
  return constants;
}

// Pixels are taken at their corner with no half-pixel shift, so x = renderWidth / 2 gives ndcX = 0
// and the centre pixel looks straight along +z. Rows count downwards, hence the negation: y = 0
// gives ndcY = 1 and, before normalising, a y component of tan 30 degrees, about 0.577.
core::Float4 primaryDirection(std::uint32_t x, std::uint32_t y) {
  const float ndcX = static_cast<float>(x) / core::renderWidth * 2.0f - 1.0f;
  const float ndcY = -(static_cast<float>(y) / core::renderHeight * 2.0f - 1.0f);
  const float tanHalf = std::tan(fieldOfView / 2.0f);
  const float aspect = static_cast<float>(core::renderWidth) / core::renderHeight;
  return core::normalize3({ndcX * tanHalf * aspect, ndcY * tanHalf, 1.0f, 0.0f});
}

// The placement is stored as given, without the transpose that the camera's matrix gets.
shaders::InstanceConstantBuffer instanceConstants(const core::Matrix& placement, float emit,
                                                  float kr, std::int32_t materialID) {
  shaders::InstanceConstantBuffer constants;
  constants.modelMatrix = placement;
  constants.emit = emit;
  constants.kr = kr;
  constants.materialID = materialID;
  return constants;
}

void RayTracingFixture::useProbeProgram(const ProbeProgram& probe) {
  using softgpu::RayTracingShaderKind;
  using softgpu::RegisterType;
  // Registration happens once per name: a later call with the same name keeps the functions
  // registered first, so different probes need different names.
  if (softgpu::findRayTracingProgram(probe.name) == nullptr) {
    softgpu::RayTracingProgram program;
    program.name = probe.name;
    program.entries = {
        {"qorRaygenShader", RayTracingShaderKind::RAY_GENERATION, probe.rayGeneration, nullptr,
         nullptr, probe.rayGenerationTile},
        {"qorClosestHitShader", RayTracingShaderKind::CLOSEST_HIT, nullptr, probe.closestHit,
         nullptr, nullptr, probe.closestHitBatch},
        {"qorClosestHitShaderWithTexture", RayTracingShaderKind::CLOSEST_HIT, nullptr,
         probe.closestHit, nullptr, nullptr, probe.closestHitBatch},
        {"qorMissShader", RayTracingShaderKind::MISS, nullptr, nullptr, probe.miss, nullptr,
         nullptr, probe.missBatch},
    };
    program.payloadSize = probe.payloadSize;
    program.attributeSize = 8;
    program.sceneRegister = {RegisterType::SHADER_RESOURCE, 0};
    program.outputRegisters = {{RegisterType::UNORDERED_ACCESS, 0}};
    softgpu::registerRayTracingProgram(program);
  }
  // The entry points are empty stubs; the first line names the registered program, whose functions
  // do the work.
  const std::string text = "// softgpu-program: " + probe.name +
                           "\n"
                           "void qorRaygenShader() {}\n"
                           "void qorClosestHitShader() {}\n"
                           "void qorClosestHitShaderWithTexture() {}\n"
                           "void qorMissShader() {}\n";
  const softgpu::CompileResult library =
      gpu.shaderCompiler->compile("probe.hlsl", text, "", "lib_6_3");
  ASSERT_TRUE(library.bytecode) << library.errors;
  // Working on a copy leaves the pipeline's own description with its original library.
  softgpu::StateObjectDesc desc = pipeline.stateObjectDesc;
  desc.library = library.bytecode;
  pipeline.stateObject.reset();
  ASSERT_EQ(gpu.device->createStateObject(desc, pipeline.stateObject), softgpu::S_OK);
}

void RayTracingFixture::SetUp() {
  surface = std::make_shared<softgpu::MemorySurface>();
  ASSERT_EQ(gpu::initGpuContext(gpu, surface), softgpu::S_OK);
  ASSERT_TRUE(raytracing::createRayTracingOutputs(gpu, outputs));
  raytracing::createRayTracingPipeline(gpu, pipeline);
  pipeline.sceneConstants = cameraAtOrigin();
}

void RayTracingFixture::TearDown() {
  gpu::shutdownGpu(gpu);
}

// The quad lies in the plane z = 0, so its instance must move it in front of the camera. Both
// triangles share the diagonal from corner 0 to corner 2 and wind clockwise as seen from the
// camera.
TestMesh& RayTracingFixture::addQuad(float halfSize, core::Float4 color) {
  const float h = halfSize;
  const core::Vertex vertices[4] = {
      {{-h, -h, 0, 1}, color, {0, 1, 0, 0}},
      {{h, -h, 0, 1}, color, {1, 1, 0, 0}},
      {{h, h, 0, 1}, color, {1, 0, 0, 0}},
      {{-h, h, 0, 1}, color, {0, 0, 0, 0}},
  };
  const std::uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
  return addMesh(vertices, indices);
}

// Tests hold the returned reference while adding more meshes, so meshes must be a container that
// leaves its elements in place as it grows.
TestMesh& RayTracingFixture::addMesh(std::span<const core::Vertex> vertices,
                                     std::span<const std::uint32_t> indices) {
  TestMesh& mesh = meshes.emplace_back();
  uploadMesh(gpu, mesh, vertices, indices);
  raytracing::buildMeshAccelerationStructure(gpu, mesh.structure, mesh.vertexBuffer,
                                             mesh.indexBuffer);
  return mesh;
}

// The normal travels in the vertex's colour slot and points back at the camera.
TestMesh& RayTracingFixture::addQuadWithNormals(float halfSize) {
  return addQuad(halfSize, {0, 0, -1, 1});
}

// An empty scene gives false before anything is dispatched, so the images keep their earlier
// contents.
bool RayTracingFixture::traceFrame() {
  if (!raytracing::buildSceneAccelerationStructure(gpu, scene)) {
    return false;
  }
  dispatchFrame();
  return true;
}

void RayTracingFixture::dispatchFrame() {
  softgpu::CommandList* list = raytracing::beginRayTracingFrame(gpu, pipeline);
  raytracing::buildShaderTables(gpu, pipeline, scene);
  raytracing::recordDispatchRays(gpu, pipeline, outputs, scene);
  list->close();
  softgpu::CommandList* const lists[] = {list};
  gpu::executeCommandLists(gpu, lists);
  // texel reads the image memory directly, so the dispatch has to be finished first.
  gpu::waitForGpu(gpu);
}

// A pixel is four half floats, 8 bytes, and rows are rowPitch apart: x = 3, y = 2 starts at byte 2
// * rowPitch + 24. Only the output index is range-checked, by at().
core::Float4 RayTracingFixture::texel(std::uint32_t output, std::uint32_t x,
                                      std::uint32_t y) const {
  const softgpu::Resource& image = *outputs.images.at(output);
  std::uint16_t halves[4];
  std::memcpy(halves, image.memory().data() + std::size_t{y} * image.rowPitch() + x * 8u,
              sizeof halves);
  float values[4];
  softgpu::halvesToFloats(halves, values);
  return {values[0], values[1], values[2], values[3]};
}

}  // namespace raytracing_test
