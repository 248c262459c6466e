/*
 * Tests how a glyph bitmap becomes an extruded mesh of front and back faces, walls and diagonal
 * chamfers. Small bitmaps are drawn as rows of text and turned into a GlyphBitmap, and the
 * resulting mesh is read back as a list of faces. That reading works because the colour field of
 * the vertices carries a code for the kind of face, and it checks the index pattern as it goes.
 * Two further tests compare exact positions and texture coordinates, and the last covers bitmaps
 * whose sizes do not agree.
 */
#include "content/glyph_mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {
namespace {

// Rows of a bitmap: '.' is level 0, '#' level 16, a digit d is level d. The cell frame puts
// the bitmap's top-left pixel at cell (left, top).
platform::GlyphBitmap bitmap(const std::vector<std::string>& rows, int left = 0, int top = 0) {
  platform::GlyphBitmap glyph;
  glyph.height = static_cast<std::uint32_t>(rows.size());
  glyph.width = static_cast<std::uint32_t>(rows.front().size());
  // Rounds up to a multiple of four: width 5 gives pitch 8, width 3 gives pitch 4.
  glyph.pitch = (glyph.width + 3) & ~3u;
  glyph.originX = left;
  glyph.ascent = 40;
  // Chosen so that ascent - originY gives back `top`.
  glyph.originY = glyph.ascent - top;
  for (const std::string& row : rows) {
    // Runs to the pitch, not the width, so the padding columns are stored as empty and the buffer
    // holds exactly pitch * height bytes.
    for (std::uint32_t x = 0; x < glyph.pitch; ++x) {
      const char c = x < row.size() ? row[x] : '.';
      glyph.pixels.push_back(c == '#' ? 16 : c == '.' ? 0 : static_cast<std::uint8_t>(c - '0'));
    }
  }
  return glyph;
}

// The order matters: faceOf walks the values from front to upRight, and facesOf takes everything
// from lowLeft on as a chamfer. A new face must keep the chamfers last.
enum class Face {
  front,
  back,
  wallUp,
  wallLeft,
  wallDown,
  wallRight,
  lowLeft,
  lowRight,
  upLeft,
  upRight
};

// Gives the colour value that marks each kind of face. The codes are all different and use only 0,
// 0.5 and 1 with a sign, which floats hold exactly, so faceOf can compare with ==.
core::Float4 code(Face face) {
  switch (face) {
    case Face::front:
      return {0, 0, 1, 0};
    case Face::back:
      return {0, 0, -1, 0};
    case Face::wallUp:
      return {0, 1, 0, 0};
    case Face::wallLeft:
      return {1, 0, 0, 0};
    case Face::wallDown:
      return {0, -1, 0, 0};
    case Face::wallRight:
      return {-1, 0, 0, 0};
    case Face::lowLeft:
      return {0.5f, -0.5f, 0, 0};
    case Face::lowRight:
      return {-0.5f, -0.5f, 0, 0};
    case Face::upLeft:
      return {0.5f, 0.5f, 0, 0};
    case Face::upRight:
      return {-0.5f, 0.5f, 0, 0};
  }
  return {};
}

// Inverts code() by trying each face in turn. An unknown colour fails the test but still returns a
// face, so the caller can finish its walk.
Face faceOf(core::Float4 color) {
  for (int f = 0; f <= static_cast<int>(Face::upRight); ++f) {
    const core::Float4 c = code(static_cast<Face>(f));
    if (c.x == color.x && c.y == color.y && c.z == color.z && c.w == color.w) {
      return static_cast<Face>(f);
    }
  }
  ADD_FAILURE() << "no face has the code (" << color.x << ", " << color.y << ", " << color.z << ", "
                << color.w << ")";
  return Face::front;
}

// Checks that the indices of the faces starting at vertex a, index i are `expected` offsets.
void expectIndices(const MeshData& mesh, std::size_t i, std::uint32_t a,
                   std::initializer_list<std::uint32_t> offsets) {
  for (const std::uint32_t offset : offsets) {
    // A fatal failure leaves only this helper, which is enough to avoid reading past the end of
    // the indices.
    ASSERT_LT(i, mesh.indices.size());
    EXPECT_EQ(mesh.indices[i++], a + offset);
  }
}

// The faces a mesh is made of, in order, read from the codes of their vertices. A chamfer
// is a rectangle followed by a front and a back triangle; every other face is a rectangle.
// Checks the index rule of each face on the way.
std::vector<Face> facesOf(const MeshData& mesh) {
  std::vector<Face> faces;
  std::size_t index = 0;
  // The step depends on the face just read: 4 vertices and 6 indices for a rectangle, and 10
  // vertices and 12 indices for a chamfer with its two triangles.
  for (std::size_t vertex = 0; vertex < mesh.vertices.size();) {
    const Face face = faceOf(mesh.vertices[vertex].color);
    const auto a = static_cast<std::uint32_t>(vertex);
    expectIndices(mesh, index, a, {0, 1, 2, 2, 3, 0});
    faces.push_back(face);
    vertex += 4;
    index += 6;
    if (face >= Face::lowLeft) {
      for (const Face side : {Face::front, Face::back}) {
        EXPECT_EQ(faceOf(mesh.vertices[vertex].color), side);
        expectIndices(mesh, index, static_cast<std::uint32_t>(vertex), {0, 1, 2});
        faces.push_back(side);
        vertex += 3;
        index += 3;
      }
    }
  }
  // Catches surplus indices that belong to no vertex group.
  EXPECT_EQ(index, mesh.indices.size());
  return faces;
}

using enum Face;
using ::testing::ElementsAre;

TEST(GlyphMesh, SinglePixelIsAClosedBoxOfSixRectangles) {
  const MeshData mesh = buildGlyphMeshData(bitmap({".....", ".....", "..#..", ".....", "....."}));
  EXPECT_EQ(mesh.vertices.size(), 24u);
  EXPECT_EQ(mesh.indices.size(), 36u);
  // Cells are visited row by row, and a wall comes from the empty cell beside the pixel, named by
  // the side of that cell it lies on. The cell above therefore gives wallDown first, the left one
  // wallRight, then the pixel its two faces, the right one wallLeft and the one below wallUp.
  EXPECT_THAT(facesOf(mesh), ElementsAre(wallDown, wallRight, front, back, wallLeft, wallUp));
}

TEST(GlyphMesh, AdjacentPixelsShareNoFace) {
  const MeshData mesh =
      buildGlyphMeshData(bitmap({"......", "......", "..##..", "......", "......"}));
  // Two separate boxes would need 48 vertices. The two walls between the pixels are left out,
  // which leaves 10 rectangles.
  EXPECT_EQ(mesh.vertices.size(), 40u);
  EXPECT_THAT(facesOf(mesh), ElementsAre(wallDown, wallDown, wallRight, front, back, front, back,
                                         wallLeft, wallUp, wallUp));
}

struct ChamferCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<Face> faces;
};

void PrintTo(const ChamferCase& c, std::ostream* out) {
  *out << c.name;
}

class GlyphMeshEmptyCell : public ::testing::TestWithParam<ChamferCase> {};

TEST_P(GlyphMeshEmptyCell, ChamfersBeforeWallsAndNoWallsAfterAChamfer) {
  // A chamfer adds three entries to the list, the diagonal rectangle and its front and back
  // triangles, so AllEightSolid expects twelve.
  EXPECT_EQ(facesOf(buildGlyphMeshData(bitmap(GetParam().rows))), GetParam().faces);
}

// Only cells inside the outermost frame of the bitmap produce faces, so a 3x3 case tests its
// centre cell alone and a bitmap two columns wide gives nothing. A chamfer needs both neighbouring
// sides and the diagonal between them solid. In UpperLeftWithoutWallTowardD the solid pixel below
// would give a wallDown, but the chamfer suppresses it.
INSTANTIATE_TEST_SUITE_P(
    Neighbourhoods, GlyphMeshEmptyCell,
    ::testing::Values(
        ChamferCase{"AllEightSolid",
                    {"###", "#.#", "###"},
                    {lowLeft, front, back, lowRight, front, back, upLeft, front, back, upRight,
                     front, back}},
        ChamferCase{
            "LowerHalfSolid", {"...", "#.#", "###"}, {lowLeft, front, back, lowRight, front, back}},
        ChamferCase{"UpperLeftWithoutWallTowardD", {"##.", "#..", ".#."}, {upLeft, front, back}},
        ChamferCase{"WallsInOrderUpLeftDownRight",
                    {".#.", "#.#", ".#."},
                    {wallUp, wallLeft, wallDown, wallRight}},
        ChamferCase{"FrameRowGetsAWallButNoFaces", {"###", "...", "..."}, {wallUp}},
        ChamferCase{"DiagonalOnlyGivesNothing", {"#...", "....", "....", "...."}, {}},
        ChamferCase{"AllEmpty", {".....", ".....", "....."}, {}},
        ChamferCase{"TooNarrow", {"##", "##", "##"}, {}}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(GlyphMesh, LevelOneIsSolidLevelZeroIsEmpty) {
  // The middle pixel is the only inner cell, so a solid one gives just its front and back, 8
  // vertices, and no walls.
  for (const auto& [row, vertices] : {std::pair{"...", 0u}, {".1.", 8u}, {".#.", 8u}}) {
    EXPECT_EQ(buildGlyphMeshData(bitmap({"...", row, "..."})).vertices.size(), vertices) << row;
  }
}

TEST(GlyphMesh, VertexFieldsFromCellCoordinates) {
  // Cell frame: bitmap column 0 is cell column 3, bitmap row 0 is cell row 4; pitch 8.
  const platform::GlyphBitmap glyph = bitmap({".....", ".....", "..#..", ".....", "....."}, 3, 4);
  ASSERT_EQ(glyph.pitch, 8u);
  const MeshData mesh = buildGlyphMeshData(glyph);
  ASSERT_EQ(mesh.vertices.size(), 24u);

  // Front face corners: (5, 6), (5, 7), (6, 7), (6, 6) at z = 0; the back face at z = 1.
  const int corners[4][2] = {{5, 6}, {5, 7}, {6, 7}, {6, 6}};
  for (int i = 0; i < 4; ++i) {
    for (int z = 0; z < 2; ++z) {
      // Vertices 0 to 7 belong to the walls from the cell above and the cell to the left. The
      // front face follows at 8 to 11 and the back at 12 to 15, with the corners in the same
      // order.
      const core::Vertex& v = mesh.vertices[8 + 4 * z + i];
      const float x = static_cast<float>(corners[i][0]);
      const float y = static_cast<float>(corners[i][1]);
      // A pixel is 0.04 units wide and y points up, so corner (5, 6) lands at x = -0.8, y = 0.76.
      EXPECT_FLOAT_EQ(v.pos.x, 0.04f * x - 1);
      EXPECT_FLOAT_EQ(v.pos.y, 1 - 0.04f * y);
      EXPECT_FLOAT_EQ(v.pos.z, z == 0 ? -0.02f : 0.02f);
      EXPECT_EQ(v.pos.w, 1.0f);
      EXPECT_FLOAT_EQ(v.texcoord.x, x / 8);
      // The divisor is the bitmap height but y is a cell row, so an offset glyph can pass 1: row 6
      // gives 1.2.
      EXPECT_FLOAT_EQ(v.texcoord.y, y / 5);
      EXPECT_EQ(v.texcoord.z, 0.0f);
      EXPECT_EQ(v.texcoord.w, 1.0f);
    }
  }
}

TEST(GlyphMesh, ChamferGeometryFollowsTheDiagonal) {
  // Lower-left chamfer of cell (1, 1): rectangle (1,1,0) (2,2,0) (2,2,1) (1,1,1), triangle
  // (1,1) (2,2) (1,2).
  const MeshData mesh = buildGlyphMeshData(bitmap({"...", "#..", "##."}));
  ASSERT_EQ(mesh.vertices.size(), 10u);
  // Four rectangle corners, then the front triangle at z = 0 and the back one at z = 1. Both
  // triangles list their corners in the same order.
  const float cells[10][3] = {{1, 1, 0}, {2, 2, 0}, {2, 2, 1}, {1, 1, 1}, {1, 1, 0},
                              {2, 2, 0}, {1, 2, 0}, {1, 1, 1}, {2, 2, 1}, {1, 2, 1}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_FLOAT_EQ(mesh.vertices[i].pos.x, 0.04f * cells[i][0] - 1) << i;
    EXPECT_FLOAT_EQ(mesh.vertices[i].pos.y, 1 - 0.04f * cells[i][1]) << i;
    EXPECT_FLOAT_EQ(mesh.vertices[i].pos.z, 0.04f * cells[i][2] - 0.02f) << i;
  }
}

TEST(GlyphMesh, RejectsABitmapSmallerThanItsPitchAndHeight) {
  platform::GlyphBitmap glyph = bitmap({"...", ".#.", "..."});
  // Pitch 4 times height 3 needs 12 bytes; this leaves 11.
  glyph.pixels.resize(glyph.pixels.size() - 1);
  EXPECT_THROW(buildGlyphMeshData(glyph), std::invalid_argument);
  glyph = bitmap({"...", ".#.", "..."});
  // The buffer is now larger than pitch * height, so only the pitch being less than the width of 3
  // can cause the throw.
  glyph.pitch = 2;
  EXPECT_THROW(buildGlyphMeshData(glyph), std::invalid_argument);
}

}  // namespace
}  // namespace content
