#pragma once
// DispatchRays and CopyResource as recorded commands execute them.

#include "softgpu/api/raytracing_desc.h"
#include "softgpu/commands/execution_state.h"

namespace softgpu {

class Resource;

// Reads the shader tables from memory, resolves the global bindings, and runs the
// ray-generation program once per cell of the grid, spread over all cores in tiles, as the
// settings of the list's device say (ExecutionState::settings).
void executeDispatchRays(const ExecutionState& state, const DispatchRaysDesc& desc);

void executeCopyResource(Resource& destination, Resource& source);

}  // namespace softgpu
