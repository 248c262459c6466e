#pragma once
// Where the characters of a line of text go: a fixed-pitch layout along x in which every
// character, spaces included, moves the pen by size + 0.2.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/types.h"

namespace content {

// One character to draw: its model matrix goes into constant-buffer slot `slot` (the
// character's position in the string); `mesh` is its meshList entry, or nothing for a
// character without a glyph mesh, whose slot is still written but nothing is drawn.
struct GlyphPlacement {
  std::size_t slot = 0;
  std::optional<std::size_t> mesh;
  core::Matrix model;
};

// Lays out text from pen, scaled uniformly by size about each glyph's origin, and moves
// pen.x past the string. Spaces get no placement. The advance size + 0.2 is worked out in
// double precision and rounded to float once; pen.y, pen.z and pen.w are kept.
std::vector<GlyphPlacement> layoutText(std::u16string_view text, core::Float4& pen, float size);

}  // namespace content
