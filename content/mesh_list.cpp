/*
 * Builds the CPU-side mesh list and maps characters to positions in it. glyphCharacters sets the
 * order of the glyph entries and glyphMeshIndex computes the same positions by arithmetic, so the
 * two must change together.
 */
#include "content/mesh_list.h"

#include "content/builtin_meshes.h"
#include "content/embedded_content.h"
#include "content/glyph_mesh.h"
#include "content/procedural_meshes.h"

namespace content {

std::vector<char16_t> glyphCharacters() {
  std::vector<char16_t> codes;
  for (const auto& [first, last] : {std::pair{u'a', u'z'}, {u'A', u'Z'}, {u'0', u'9'}}) {
    for (char16_t c = first; c <= last; ++c) {
      codes.push_back(c);
    }
  }
  return codes;
}

std::optional<std::size_t> glyphMeshIndex(char16_t code) {
  if (code >= u'a' && code <= u'z') {
    // The code of "a" is 97, which gives 4, the first place after the four other meshes.
    return std::size_t{code} - 93;
  }
  if (code >= u'A' && code <= u'Z') {
    // "A" is 65 and gives 30, right after "z" at 29.
    return std::size_t{code} - 35;
  }
  if (code >= u'0' && code <= u'9') {
    // "0" is 48 and gives 56; "9" gives 65, the last entry.
    return std::size_t{code} + 8;
  }
  return std::nullopt;
}

std::vector<MeshData> buildMeshListData(platform::GlyphRasterizer& rasterizer) {
  std::vector<MeshData> list;
  list.push_back(quadMeshData());
  list.push_back(objModelMeshData());
  list.push_back(cubeMeshData());
  list.push_back(checkerSphereMeshData({1, 1, 1, 1}, {1, 0, 0, 1}));
  for (const char16_t code : glyphCharacters()) {
    list.push_back(buildGlyphMeshData(rasterizer.rasterizeGlyph(code)));
  }
  return list;
}

}  // namespace content
