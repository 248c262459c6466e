#pragma once
// A GpuContext presenting into memory with the ray-tracing pipeline and outputs, helpers to
// build small scenes of quads, to trace one frame and to read the output images back.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"
#include "gpu/gpu_context.h"
#include "raytracing/ray_dispatch.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/raytracing/raytracing_program.h"

namespace raytracing_test {

struct TestMesh {
  gpu::GpuBuffer vertexBuffer;
  gpu::GpuBuffer indexBuffer;
  raytracing::MeshAccelerationStructure structure;
};

// The camera at the origin looking along +z, 60 degrees vertical field of view.
shaders::SceneConstantBuffer cameraAtOrigin();

// Direction of the primary ray of pixel (x, y) for cameraAtOrigin, from the pixel's corner.
core::Float4 primaryDirection(std::uint32_t x, std::uint32_t y);

// Instance constants with the placement, emission and light-point weight.
shaders::InstanceConstantBuffer instanceConstants(const core::Matrix& placement, float emit,
                                                  float kr, std::int32_t materialID = 0);

// The functions of a test's own ray-tracing program; one closest-hit function serves both
// hit groups.
struct ProbeProgram {
  std::string name;
  softgpu::RayGenerationFunction rayGeneration = nullptr;
  softgpu::RayGenerationTileFunction rayGenerationTile = nullptr;
  softgpu::ClosestHitFunction closestHit = nullptr;
  softgpu::MissFunction miss = nullptr;
  std::uint32_t payloadSize = 0;
  softgpu::ClosestHitBatchFunction closestHitBatch = nullptr;  // for both hit groups
  softgpu::MissBatchFunction missBatch = nullptr;
};

class RayTracingFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `probe` instead of the show's programs: registers it (once, by name) under the
  // export names the shader tables look up, one colour output u0, and rebuilds the state
  // object from it.
  void useProbeProgram(const ProbeProgram& probe);

  // A square in the plane z = 0 from (-h, -h) to (h, h) whose triangles face -z (towards a
  // camera in front of it), in one vertex colour; uv spans 0..1.
  TestMesh& addQuad(float halfSize, core::Float4 color);
  // The same for the textured program, which reads the vertex normal as colour: (0, 0, -1)
  // with w = 1, as the show's meshes store their normals.
  TestMesh& addQuadWithNormals(float halfSize);
  // Any indexed triangle mesh.
  TestMesh& addMesh(std::span<const core::Vertex> vertices, std::span<const std::uint32_t> indices);

  // Builds the top level, the tables and the dispatch, submits and waits. False when the
  // top level could not be built.
  bool traceFrame();
  // The tables and the dispatch against the top level built last, submitted with a wait.
  void dispatchFrame();

  core::Float4 texel(std::uint32_t output, std::uint32_t x, std::uint32_t y) const;

  std::shared_ptr<softgpu::MemorySurface> surface;
  gpu::GpuContext gpu;
  raytracing::RayTracingOutputs outputs;
  raytracing::RayTracingPipeline pipeline;
  raytracing::SceneAccelerationStructure scene;
  std::deque<TestMesh> meshes;  // stable addresses for the instances
};

}  // namespace raytracing_test
