#pragma once
// DispatchRays and CopyResource as recorded commands execute them.

#include "softgpu/commands/execution_state.h"
#include "softgpu/api/raytracing_desc.h"

namespace softgpu {

class Resource;

// How DispatchRays traces: rays of many pixels together in coherent batches (the default),
// or each ray at once in the straightforward recursion, kept as the reference that tests
// compare the batches with. Both give each pixel's programs the same calls and payloads.
enum class RayDispatchMode { BATCHED, ONE_RAY_AT_A_TIME };

void setRayDispatchMode(RayDispatchMode mode);
RayDispatchMode rayDispatchMode();

// Reads the shader tables from memory, resolves the global bindings, and runs the
// ray-generation program once per cell of the grid, spread over all cores in tiles.
void executeDispatchRays(const ExecutionState& state, const DispatchRaysDesc& desc);

void executeCopyResource(Resource& destination, Resource& source);

}  // namespace softgpu
