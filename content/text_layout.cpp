/*
 * Walks the string once, placing each non-space character at the pen before moving it on.
 */
#include "content/text_layout.h"

#include "content/mesh_list.h"
#include "content/placement.h"

namespace content {

std::vector<GlyphPlacement> layoutText(std::u16string_view text, core::Float4& pen, float size) {
  const auto advance = static_cast<float>(static_cast<double>(size) + 0.2);
  std::vector<GlyphPlacement> placements;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != u' ') {
      placements.push_back(
          {k, glyphMeshIndex(text[k]), makeModelMatrix(pen, {0, 0, 0, 0}, {size, size, size, 0})});
    }
    // With size 1 and pen.x 0, "A B" puts B near 2.4.
    pen.x = pen.x + advance;
  }
  return placements;
}

}  // namespace content
