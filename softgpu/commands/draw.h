#pragma once
// Executing a draw: check what it uses, assemble the triangle list and queue it with what it
// reads; the queued draws are shaded and rasterised together when the list finishes them.

#include <cstdint>
#include <span>

#include "softgpu/commands/execution_state.h"
#include "softgpu/raster/target_fill.h"

namespace softgpu {

struct DrawArguments {
  bool indexed = false;
  std::uint32_t count = 0;  // vertices, or indices when indexed
  std::uint32_t instanceCount = 1;
  std::uint32_t start = 0;  // first vertex, or first index
  std::int32_t baseVertex = 0;
};

void executeDraw(ExecutionState& state, const DrawArguments& draw);

// A clear: in the rasterizer's fast form, a clear of a whole bound target waits for the
// draws that follow it, which then clear each tile just before drawing it; any other clear,
// and one that no draw follows, is done at once. Queued draws before it are drawn first.
void executeClear(ExecutionState& state, const TargetFill& fill, std::span<const Rect> rects);

// Does the clears waiting for draws, leaving the draws queued: for observers that read the
// targets between commands.
void finishQueuedClears(ExecutionState& state);

// Clears, shades and rasterises what the list has queued, if anything, in its order.
void finishQueuedDraws(ExecutionState& state);

}  // namespace softgpu
