#pragma once
// Everything the loading sequence builds for the frame loop, owned by the driver from
// loading to shut-down.

#include <array>
#include <vector>

#include "content/mesh.h"
#include "gpu/constant_buffer.h"
#include "gpu/texture.h"
#include "passes/denoise_step.h"
#include "passes/screen_passes.h"
#include "raytracing/acceleration_structures.h"
#include "raytracing/ray_dispatch.h"
#include "raytracing/ray_tracing_pipeline.h"

namespace show {

inline constexpr std::size_t glyphBufferCount = 256;

struct ShowContent {
  std::array<gpu::RenderTexture, 3> effectTargets;  // the pictures on the room's screens
  std::array<gpu::RenderTexture, 3> outputCopies;   // ray-traced colour, normal, position
  content::Mesh cornellBoxMesh;
  std::vector<content::Mesh> meshList;
  gpu::Texture modelTexture;
  raytracing::RayTracingOutputs rayTracingOutputs;
  // Entry 0 is the Cornell box's structure, entry k + 1 that of meshList entry k. Built once
  // and never resized: scene instances point into it.
  std::vector<raytracing::MeshAccelerationStructure> meshStructures;
  raytracing::SceneAccelerationStructure scene;
  raytracing::RayTracingPipeline rayTracingPipeline;
  passes::ScreenPasses passes;
  std::array<gpu::ConstantBuffer, glyphBufferCount> glyphBuffers;  // one matrix per draw
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
  passes::DenoiseTargets denoiseTargets;  // made only when the picture is denoised
};

// Releases the content in the reverse order of its creation.
void destroyShowContent(ShowContent& content);

}  // namespace show
