#include "content/glyph_mesh.h"

#include <stdexcept>
#include <utility>

namespace content {
namespace {

// Face direction codes in bitmap orientation (x right, y down): a wall's code points from
// the solid neighbour into the empty cell, a chamfer's from its filled corner toward the
// cell centre.
constexpr core::Float4 frontCode{0, 0, 1, 0};
constexpr core::Float4 backCode{0, 0, -1, 0};
constexpr core::Float4 wallUpCode{0, 1, 0, 0};
constexpr core::Float4 wallLeftCode{1, 0, 0, 0};
constexpr core::Float4 wallDownCode{0, -1, 0, 0};
constexpr core::Float4 wallRightCode{-1, 0, 0, 0};
constexpr core::Float4 lowerLeftCode{0.5f, -0.5f, 0, 0};
constexpr core::Float4 lowerRightCode{-0.5f, -0.5f, 0, 0};
constexpr core::Float4 upperLeftCode{0.5f, 0.5f, 0, 0};
constexpr core::Float4 upperRightCode{-0.5f, 0.5f, 0, 0};

constexpr float pixelSize = 0.04f;

// A corner in cell coordinates: column, row counted downward, depth 0 (front) or 1 (back).
struct CellCorner {
  int x, y, z;
};

// A chamfer: the slanted rectangle along the diagonal, then the triangle of the filled half
// (emitted at z = 0 and again at z = 1), as offsets from the cell's top-left corner.
struct Chamfer {
  CellCorner rectangle[4];
  CellCorner triangle[3];
  core::Float4 code;
};

constexpr Chamfer lowerLeft{
    {{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, lowerLeftCode};
constexpr Chamfer lowerRight{{{1, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 1, 0}},
                             {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
                             lowerRightCode};
constexpr Chamfer upperLeft{
    {{0, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, upperLeftCode};
constexpr Chamfer upperRight{{{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 0}},
                             {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}},
                             upperRightCode};

class GlyphMeshBuilder {
 public:
  explicit GlyphMeshBuilder(const platform::GlyphBitmap& glyph)
      : glyph_(glyph),
        left_(glyph.originX),
        top_(glyph.ascent - glyph.originY),
        pitch_(static_cast<float>(glyph.pitch)),
        height_(static_cast<float>(glyph.height)) {}

  MeshData build() {
    // The outermost bitmap rows and columns are never visited, so every neighbour lies
    // inside the bitmap.
    const int width = static_cast<int>(glyph_.width);
    const int height = static_cast<int>(glyph_.height);
    for (int y = top_ + 1; y <= top_ + height - 2; ++y) {
      for (int x = left_ + 1; x <= left_ + width - 2; ++x) {
        if (solid(x, y)) {
          emitSolidCell(x, y);
        } else {
          emitEmptyCell(x, y);
        }
      }
    }
    return std::move(mesh_);
  }

 private:
  // Level 1 already counts: 1 * 255 / 16 is above zero.
  bool solid(int x, int y) const {
    const auto column = static_cast<std::size_t>(x - left_);
    const auto row = static_cast<std::size_t>(y - top_);
    return glyph_.pixels[row * glyph_.pitch + column] * 255 / 16 > 0;
  }

  core::Vertex vertex(CellCorner c, core::Float4 code) const {
    const auto fx = static_cast<float>(c.x);
    const auto fy = static_cast<float>(c.y);
    const auto fz = static_cast<float>(c.z);
    return {{pixelSize * fx - 1.0f, 1.0f - pixelSize * fy, pixelSize * fz - 0.02f, 1.0f},
            code,
            {fx / pitch_, fy / height_, 0.0f, 1.0f}};
  }

  void quad(const CellCorner (&c)[4], core::Float4 code) {
    appendQuad(mesh_,
               {vertex(c[0], code), vertex(c[1], code), vertex(c[2], code), vertex(c[3], code)});
  }

  void triangle(const CellCorner (&c)[3], core::Float4 code) {
    appendTriangle(mesh_, {vertex(c[0], code), vertex(c[1], code), vertex(c[2], code)});
  }

  void emitSolidCell(int x, int y) {
    quad({{x, y, 0}, {x, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y, 0}}, frontCode);
    quad({{x, y, 1}, {x, y + 1, 1}, {x + 1, y + 1, 1}, {x + 1, y, 1}}, backCode);
  }

  void emitChamfer(int x, int y, const Chamfer& chamfer) {
    const auto at = [&](CellCorner offset, int z) {
      return CellCorner{x + offset.x, y + offset.y, z};
    };
    const auto& r = chamfer.rectangle;
    const auto& t = chamfer.triangle;
    quad({at(r[0], r[0].z), at(r[1], r[1].z), at(r[2], r[2].z), at(r[3], r[3].z)}, chamfer.code);
    triangle({at(t[0], 0), at(t[1], 0), at(t[2], 0)}, frontCode);
    triangle({at(t[0], 1), at(t[1], 1), at(t[2], 1)}, backCode);
  }

  // Chamfers first; walls only when no chamfer was emitted, and then none at all.
  void emitEmptyCell(int x, int y) {
    const bool up = solid(x, y - 1), down = solid(x, y + 1);
    const bool left = solid(x - 1, y), right = solid(x + 1, y);
    bool chamfered = false;
    const auto tryChamfer = [&](bool a, bool corner, bool b, const Chamfer& chamfer) {
      if (a && corner && b) {
        emitChamfer(x, y, chamfer);
        chamfered = true;
      }
    };
    tryChamfer(left, solid(x - 1, y + 1), down, lowerLeft);
    tryChamfer(right, solid(x + 1, y + 1), down, lowerRight);
    tryChamfer(left, solid(x - 1, y - 1), up, upperLeft);
    tryChamfer(right, solid(x + 1, y - 1), up, upperRight);
    if (chamfered) {
      return;
    }
    if (up) {
      quad({{x, y, 0}, {x + 1, y, 0}, {x + 1, y, 1}, {x, y, 1}}, wallUpCode);
    }
    if (left) {
      quad({{x, y, 0}, {x, y + 1, 0}, {x, y + 1, 1}, {x, y, 1}}, wallLeftCode);
    }
    if (down) {
      quad({{x, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y + 1, 1}, {x, y + 1, 1}}, wallDownCode);
    }
    if (right) {
      quad({{x + 1, y, 0}, {x + 1, y + 1, 0}, {x + 1, y + 1, 1}, {x + 1, y, 1}}, wallRightCode);
    }
  }

  const platform::GlyphBitmap& glyph_;
  const int left_;  // cell column of the bitmap's first column
  const int top_;   // cell row of the bitmap's first row
  const float pitch_;
  const float height_;
  MeshData mesh_;
};

}  // namespace

MeshData buildGlyphMeshData(const platform::GlyphBitmap& glyph) {
  if (glyph.pitch < glyph.width ||
      glyph.pixels.size() < std::size_t{glyph.pitch} * std::size_t{glyph.height}) {
    throw std::invalid_argument("glyph bitmap smaller than its pitch and height");
  }
  return GlyphMeshBuilder(glyph).build();
}

}  // namespace content
