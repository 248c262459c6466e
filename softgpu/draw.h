#pragma once
// Executing a draw: check what it uses, fetch and shade the vertices, assemble the triangle
// list and hand it to the rasterizer.

#include <cstdint>

#include "softgpu/execution_state.h"

namespace softgpu {

struct DrawArguments {
  bool indexed = false;
  std::uint32_t count = 0;  // vertices, or indices when indexed
  std::uint32_t instanceCount = 1;
  std::uint32_t start = 0;  // first vertex, or first index
  std::int32_t baseVertex = 0;
};

void executeDraw(ExecutionState& state, const DrawArguments& draw);

}  // namespace softgpu
