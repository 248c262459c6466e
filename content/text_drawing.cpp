/*
 * Records the draws for one string. layoutText turns the characters into placements and moves the
 * pen; each placement's matrix then goes into its slot before its mesh is drawn.
 */
#include "content/text_drawing.h"

#include <stdexcept>
#include <string>

#include "content/text_layout.h"
#include "core/math.h"
#include "gpu/screen_pass.h"

namespace content {

void drawText(const std::vector<Mesh>& meshList, std::span<gpu::ConstantBuffer> slots,
              softgpu::CommandList& list, std::u16string_view text, core::Float4& pen, float size,
              const core::Matrix& view, const core::Matrix& projection) {
  // Checked before layoutText runs, so this refusal leaves pen and list untouched. Spaces count as
  // well, because slots are numbered by string position: "A B" needs three.
  if (slots.size() < text.size()) {
    throw std::out_of_range("drawText: " + std::to_string(text.size()) + " characters but " +
                            std::to_string(slots.size()) + " constant-buffer slots");
  }
  for (const GlyphPlacement& glyph : layoutText(text, pen, size)) {
    // The shader reads the matrix column-major, so the row-major product goes in transposed.
    const core::Matrix mvp =
        core::matrixMultiply(core::matrixMultiply(glyph.model, view), projection);
    gpu::setMatrix(slots[glyph.slot], list, core::matrixTranspose(mvp));
    if (!glyph.mesh) {
      continue;
    }
    // By now pen has moved and earlier glyphs are recorded; this throw undoes neither.
    if (*glyph.mesh >= meshList.size()) {
      throw std::out_of_range("drawText: meshList has no entry " + std::to_string(*glyph.mesh));
    }
    const Mesh& mesh = meshList[*glyph.mesh];
    if (mesh.indexBuffer.count == 0) {
      continue;  // a mesh without buffers draws nothing
    }
    gpu::drawIndexedMesh(mesh.vertexBuffer, list, mesh.indexBuffer);
  }
}

}  // namespace content
