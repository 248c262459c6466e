#pragma once
// The ray-tracing pipeline: root signatures, the state object built from the ray-tracing
// library, the scene constants, and the per-frame shader tables and command list.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_context.h"
#include "shaders/raytracing_constants.h"
#include "softgpu/raytracing/state_object.h"

namespace raytracing {

using shaders::SceneConstantBuffer;

// Root parameters of the global root signature.
namespace globalSlot {
inline constexpr std::uint32_t colorOutput = 0;
inline constexpr std::uint32_t normalOutput = 1;
inline constexpr std::uint32_t worldOutput = 2;
inline constexpr std::uint32_t scene = 3;
inline constexpr std::uint32_t sceneConstants = 4;
inline constexpr std::uint32_t albedoTable = 5;
}  // namespace globalSlot

// Root parameters of the local root signature, in shader-record order.
namespace localSlot {
inline constexpr std::uint32_t indices = 0;
inline constexpr std::uint32_t vertices = 1;
inline constexpr std::uint32_t instanceConstants = 2;
}  // namespace localSlot

// Indices into RayTracingPipeline::shaderIdentifiers.
enum class ShaderExport { RAYGEN = 0, MISS = 1, HIT_GROUP = 2, TEXTURED_HIT_GROUP = 3 };

struct RayTracingPipeline {
  std::shared_ptr<softgpu::RootSignature> globalRootSignature;
  std::shared_ptr<softgpu::RootSignature> localRootSignature;
  std::shared_ptr<softgpu::StateObject> stateObject;
  softgpu::StateObjectDesc stateObjectDesc;
  std::array<const softgpu::ShaderIdentifier*, 4> shaderIdentifiers{};
  std::shared_ptr<softgpu::Resource> missTable;
  std::shared_ptr<softgpu::Resource> hitGroupTable;
  std::shared_ptr<softgpu::Resource> rayGenTable;
  std::uint32_t missStride = 0;
  std::uint32_t hitGroupStride = 0;
  SceneConstantBuffer sceneConstants;
  gpu::ConstantBuffer sceneConstantBuffer;
  std::shared_ptr<softgpu::CommandList> commandList;
  std::vector<std::shared_ptr<softgpu::Resource>> keepAlive;
  std::shared_ptr<softgpu::DescriptorHeap> albedoHeap;
};

// Compiles the ray-tracing library and creates the root signatures, the state object and the
// scene constant buffer. Throws std::runtime_error naming the cause when any of them fails.
void createRayTracingPipeline(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline);

}  // namespace raytracing
