#pragma once
// The statue as the OBJ text stores it: shared lists of positions, texture coordinates and
// normals, and triangles whose corners index into all three.

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assets/model/uv_atlas.h"
#include "assets/model/vec.h"

namespace model {

// 0-based indices into the three lists.
struct Corner {
  int position = 0;
  int texcoord = 0;
  int normal = 0;
};

struct Face {
  Corner corners[3];
};

// A named piece of the statue: its faces, the centre its normals point away from and the
// atlas island its texture coordinates lie in.
struct Part {
  std::string name;
  std::size_t firstFace = 0;
  std::size_t faceCount = 0;
  Vec3 centre;
  Island island = Island::Carapace;
};

struct ModelMesh {
  std::vector<Vec3> positions;
  std::vector<Vec2> texcoords;  // OBJ (u, v), v up
  std::vector<Vec3> normals;    // unit length
  std::vector<Face> faces;
  std::vector<Part> parts;
};

// Decimal places of the OBJ text; values equal at this precision share one entry.
inline constexpr int positionDecimals = 5;
inline constexpr int normalDecimals = 5;
inline constexpr int texcoordDecimals = 6;

// Collects triangles into a ModelMesh, giving one list entry to each distinct value.
class ModelBuilder {
 public:
  void beginPart(const std::string& name, Vec3 centre, Island island);
  Corner corner(Vec3 position, Vec2 texcoord, Vec3 normal);
  void addFace(const Face& face);
  ModelMesh finish();

 private:
  using Key = std::tuple<long long, long long, long long>;
  ModelMesh mesh_;
  std::map<Key, int> positionIndex_;
  std::map<Key, int> texcoordIndex_;
  std::map<Key, int> normalIndex_;
};

}  // namespace model
