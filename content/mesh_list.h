#pragma once
// The ordered list of meshes built at start-up. Positions are fixed: other code picks
// meshes by position, and the ray tracing builds one structure per entry in this order.
//   0 unit quad, 1 OBJ model, 2 cube, 3 checkered sphere,
//   4..29 glyphs "a".."z", 30..55 glyphs "A".."Z", 56..65 glyphs "0".."9".

#include <cstddef>
#include <optional>
#include <vector>

#include "content/mesh_data.h"
#include "platform/glyph_rasterizer.h"

namespace content {

inline constexpr std::size_t quadMeshIndex = 0;
inline constexpr std::size_t modelMeshIndex = 1;
inline constexpr std::size_t cubeMeshIndex = 2;
inline constexpr std::size_t sphereMeshIndex = 3;
inline constexpr std::size_t meshListSize = 66;

// The characters that have glyph meshes, in the order they follow the sphere.
std::vector<char16_t> glyphCharacters();

// The meshList position of a character's glyph mesh, or nothing for other characters.
std::optional<std::size_t> glyphMeshIndex(char16_t code);

// The CPU-side data of every entry in meshList order: the quad, the embedded model, the
// cube, the white and red sphere, then the 62 glyph meshes.
std::vector<MeshData> buildMeshListData(platform::GlyphRasterizer& rasterizer);

}  // namespace content
