#pragma once
// Executing a draw: check what it uses, assemble the triangle list and queue it with what it
// reads; the queued draws are shaded and rasterised together when the list finishes them.

#include <cstdint>

#include "softgpu/commands/execution_state.h"

namespace softgpu {

struct DrawArguments {
  bool indexed = false;
  std::uint32_t count = 0;  // vertices, or indices when indexed
  std::uint32_t instanceCount = 1;
  std::uint32_t start = 0;  // first vertex, or first index
  std::int32_t baseVertex = 0;
};

void executeDraw(ExecutionState& state, const DrawArguments& draw);

// Shades and rasterises the queued draws of the list, if any, in their order.
void finishQueuedDraws(ExecutionState& state);

}  // namespace softgpu
