#include "raytracing/ray_tracing_pipeline.h"

#include <stdexcept>

namespace raytracing {

void createRayTracingPipeline(const gpu::GpuContext&, RayTracingPipeline&) {
  throw std::logic_error("createRayTracingPipeline: not built yet");
}

}  // namespace raytracing
