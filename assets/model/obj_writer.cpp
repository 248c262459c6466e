/*
 * Builds the whole OBJ text in one string: summary comments, the value lists, then the faces
 * grouped by part. The lists go out complete and in order, because a face names an entry only by
 * its place in the list.
 */
#include "assets/model/obj_writer.h"

#include <cstdio>

namespace model {
namespace {

constexpr const char* lineEnd = "\r\n";

template <typename... Args>
void appendLine(std::string& text, const char* format, Args... args) {
  // snprintf cuts a line at 127 characters; the line end is added afterwards, so a cut line is
  // still terminated.
  char line[128];
  std::snprintf(line, sizeof line, format, args...);
  text += line;
  text += lineEnd;
}

void appendLists(std::string& text, const ModelMesh& mesh) {
  // The decimals are those ModelBuilder rounds its keys to.
  for (const Vec3& p : mesh.positions) {
    appendLine(text, "v %.*f %.*f %.*f", positionDecimals, p.x, positionDecimals, p.y,
               positionDecimals, p.z);
  }
  for (const Vec2& t : mesh.texcoords) {
    appendLine(text, "vt %.*f %.*f", texcoordDecimals, t.x, texcoordDecimals, t.y);
  }
  for (const Vec3& n : mesh.normals) {
    appendLine(text, "vn %.*f %.*f %.*f", normalDecimals, n.x, normalDecimals, n.y, normalDecimals,
               n.z);
  }
}

void appendFaces(std::string& text, const ModelMesh& mesh) {
  for (const Part& part : mesh.parts) {
    appendLine(text, "# %s", part.name.c_str());
    for (std::size_t f = part.firstFace; f < part.firstFace + part.faceCount; ++f) {
      const Corner* c = mesh.faces[f].corners;
      // Stored indices start at 0 and OBJ numbers at 1, so a corner {0, 4, 2} prints as 1/5/3.
      appendLine(text, "f %d/%d/%d %d/%d/%d %d/%d/%d", c[0].position + 1, c[0].texcoord + 1,
                 c[0].normal + 1, c[1].position + 1, c[1].texcoord + 1, c[1].normal + 1,
                 c[2].position + 1, c[2].texcoord + 1, c[2].normal + 1);
    }
  }
}

}  // namespace

std::string objText(const ModelMesh& mesh) {
  std::string text;
  appendLine(text, "# Glowroom: bronze tortoise on a stone plinth, world coordinates");
  appendLine(text, "# %zu positions, %zu texture coordinates, %zu normals, %zu triangles",
             mesh.positions.size(), mesh.texcoords.size(), mesh.normals.size(), mesh.faces.size());
  appendLists(text, mesh);
  appendFaces(text, mesh);
  return text;
}

}  // namespace model
