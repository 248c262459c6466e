#pragma once
// Command lists of the ray-tracing layer: opened on the current frame's allocator, and
// submitted alone with a wait for the GPU (acceleration-structure builds).

#include <memory>
#include <string>

#include "gpu/gpu_context.h"

namespace raytracing {

std::shared_ptr<softgpu::CommandList> openCommandList(const gpu::GpuContext& gpu, std::string name);

// Closes the list, executes it alone and returns once the GPU has finished it.
void submitAndWait(gpu::GpuContext& gpu, softgpu::CommandList& list);

}  // namespace raytracing
