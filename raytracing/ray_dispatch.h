#pragma once
// The three images the ray-generation program writes, and the per-frame steps: open the
// ray-tracing command list, build the shader tables, record the dispatch, copy the images.

#include <array>
#include <cstdint>
#include <memory>

#include "gpu/texture.h"
#include "raytracing/acceleration_structures.h"
#include "raytracing/ray_tracing_pipeline.h"

namespace raytracing {

inline constexpr std::uint32_t colorOutput = 0;
inline constexpr std::uint32_t normalOutput = 1;
inline constexpr std::uint32_t worldPositionOutput = 2;

struct RayTracingOutputs {
  // R16G16B16A16_FLOAT at the render size, resting in UNORDERED_ACCESS.
  std::array<std::shared_ptr<softgpu::Resource>, 3> images;
  // One shader-visible heap per image with its unordered-access view.
  std::array<std::shared_ptr<softgpu::DescriptorHeap>, 3> heaps;
};

// Creates the three images and their heaps, replacing earlier ones. Returns true.
bool createRayTracingOutputs(const gpu::GpuContext& gpu, RayTracingOutputs& outputs);

// Opens the frame's ray-tracing command list on the current frame's allocator; the caller
// appends it to the frame's lists and closes it after the copies.
softgpu::CommandList* beginRayTracingFrame(const gpu::GpuContext& gpu,
                                           RayTracingPipeline& pipeline);

// Rebuilds the ray-generation, miss and hit-group tables for the frame's instances.
void buildShaderTables(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline,
                       const SceneAccelerationStructure& scene);

// Binds outputs, scene, constants and albedo table, and records the dispatch.
void recordDispatchRays(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline,
                        const RayTracingOutputs& outputs, const SceneAccelerationStructure& scene);

// Copies output `index` (0 colour, 1 normal, 2 world position) into the target's colour
// texture; both return to their resting states.
void copyOutput(RayTracingPipeline& pipeline, const RayTracingOutputs& outputs,
                const gpu::RenderTexture& target, std::uint32_t index);

}  // namespace raytracing
