// The OBJ reader on any text: it reads the text or refuses it with a ContentError, and a
// model it reads has every face corner inside its lists and builds one vertex per corner.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "content/content_error.h"
#include "content/obj_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool finite(const core::Float4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  content::ObjModel model;
  try {
    model = content::parseObj(input);
  } catch (const content::ContentError&) {
    return 0;
  }
  for (const content::ObjFace& face : model.faces) {
    for (const content::ObjCorner& corner : face.corners) {
      FUZZ_CHECK(corner.position < model.positions.size());
      FUZZ_CHECK(corner.texcoord < model.texcoords.size());
      FUZZ_CHECK(corner.normal < model.normals.size());
    }
  }
  const content::MeshData mesh = content::buildObjMeshData(model);
  FUZZ_CHECK(mesh.vertices.size() == 3 * model.faces.size());
  FUZZ_CHECK(mesh.indices.size() == mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
    FUZZ_CHECK(mesh.indices[i] == i);
    FUZZ_CHECK(finite(mesh.vertices[i].pos) && mesh.vertices[i].pos.w == 1.0f);
    FUZZ_CHECK(finite(mesh.vertices[i].color) && finite(mesh.vertices[i].texcoord));
  }
  return 0;
}
