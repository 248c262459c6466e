#pragma once
// Drawing a line of solid lettering with the raster pipeline: one glyph mesh per character,
// each with its own model-view-projection matrix in its own constant buffer.

#include <span>
#include <string_view>
#include <vector>

#include "content/mesh.h"
#include "gpu/constant_buffer.h"

namespace content {

// Records onto an open coloured-mesh pass. Slot k of `slots` receives the transposed
// model-view-projection matrix of character k (spaces write nothing); characters with a
// glyph mesh are drawn, others only write their slot. Moves pen.x past the string.
// Throws std::out_of_range when there are fewer slots than characters or a glyph's entry is
// missing from meshList.
void drawText(const std::vector<Mesh>& meshList, std::span<gpu::ConstantBuffer> slots,
              softgpu::CommandList& list, std::u16string_view text, core::Float4& pen, float size,
              const core::Matrix& view, const core::Matrix& projection);

}  // namespace content
