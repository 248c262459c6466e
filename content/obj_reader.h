#pragma once
// Reader of the show's Wavefront OBJ model: faces whose first three corners all give a
// position, a texture-coordinate and a normal number ("f p/t/n p/t/n p/t/n"); a face with
// more corners contributes its first three (it is not split), and whatever follows the third
// corner is ignored. Anything of the four recognised kinds ("v", "vt", "vn", "f") that does
// not have this form is rejected with a ContentError naming the line; other statements
// (comments, groups, materials) are ignored.

#include <cstdint>
#include <istream>
#include <vector>

#include "content/mesh_data.h"

namespace content {

struct ObjPoint {
  float x = 0, y = 0, z = 0;
};

struct ObjTexcoord {
  float u = 0, v = 0;
};

// 0-based indices into the model's lists.
struct ObjCorner {
  std::uint32_t position = 0;
  std::uint32_t texcoord = 0;
  std::uint32_t normal = 0;
};

struct ObjFace {
  ObjCorner corners[3];
};

struct ObjModel {
  std::vector<ObjPoint> positions;
  std::vector<ObjTexcoord> texcoords;
  std::vector<ObjPoint> normals;
  std::vector<ObjFace> faces;
};

// Longest line the reader takes, without its newline.
inline constexpr int objMaxLineLength = 1023;

// Reads the whole stream line by line. Throws ContentError ("line N: reason") for a line
// longer than objMaxLineLength, a recognised line that does not scan completely, a face
// whose first three corners are not full, and a number that is zero, negative, not finite
// or beyond its list.
ObjModel parseObj(std::istream& input);

// One vertex per face corner, faces in file order: pos = position (w 1), color = normal
// (w 1), texcoord = (u, 1 - v, 0, 0); indices 0, 1, 2, ... Throws ContentError for a
// corner outside the lists.
MeshData buildObjMeshData(const ObjModel& model);

}  // namespace content
