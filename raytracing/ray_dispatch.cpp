#include "raytracing/ray_dispatch.h"

#include <stdexcept>

namespace raytracing {

bool createRayTracingOutputs(const gpu::GpuContext&, RayTracingOutputs&) {
  throw std::logic_error("createRayTracingOutputs: not built yet");
}

softgpu::CommandList* beginRayTracingFrame(const gpu::GpuContext&, RayTracingPipeline&) {
  throw std::logic_error("beginRayTracingFrame: not built yet");
}

void buildShaderTables(const gpu::GpuContext&, RayTracingPipeline&,
                       const SceneAccelerationStructure&) {
  throw std::logic_error("buildShaderTables: not built yet");
}

void recordDispatchRays(const gpu::GpuContext&, RayTracingPipeline&, const RayTracingOutputs&,
                        const SceneAccelerationStructure&) {
  throw std::logic_error("recordDispatchRays: not built yet");
}

void copyOutput(RayTracingPipeline&, const RayTracingOutputs&, const gpu::RenderTexture&,
                std::uint32_t) {
  throw std::logic_error("copyOutput: not built yet");
}

}  // namespace raytracing
