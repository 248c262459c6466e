// Checks the OBJ file the build generated: the form the show reads (CR LF lines, short
// lines, triangles of three full corners), its size, unit normals, and that the show's own
// reader finds exactly the lists the generator built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/model/tortoise_statue.h"
#include "content/obj_reader.h"

namespace {

std::string readModelFile() {
  std::ifstream file(GLOWROOM_MODEL_FILE, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of the text without their CR LF; a line lacking either ends the list early
// with a marker the tests catch.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos || text.find('\n', start) < end + 1) {
      lines.push_back("<line without CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool isFullTriangle(const std::string& line) {
  int n[9];
  int consumed = 0;
  const int scanned = std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d%n", &n[0], &n[1],
                                  &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &consumed);
  return scanned == 9 && static_cast<std::size_t>(consumed) == line.size();
}

TEST(GeneratedModel, EveryLineEndsInCrLfAndIsShort) {
  for (const std::string& line : crlfLines(readModelFile())) {
    ASSERT_NE(line, "<line without CR LF>");
    ASSERT_LT(line.size(), 1024u) << line.substr(0, 40);
  }
}

TEST(GeneratedModel, EveryFaceIsThreeFullCorners) {
  int faces = 0;
  for (const std::string& line : crlfLines(readModelFile())) {
    if (line.starts_with("f")) {
      ++faces;
      EXPECT_TRUE(isFullTriangle(line)) << line;
    }
  }
  EXPECT_GE(faces, 2000);
  EXPECT_LE(faces, 8000);
}

TEST(GeneratedModel, ShowReaderFindsTheGeneratorsLists) {
  const model::ModelMesh built = model::buildTortoiseStatue();
  std::ifstream file(GLOWROOM_MODEL_FILE, std::ios::binary);
  const content::ObjModel read = content::parseObj(file);
  EXPECT_EQ(read.positions.size(), built.positions.size());
  EXPECT_EQ(read.texcoords.size(), built.texcoords.size());
  EXPECT_EQ(read.normals.size(), built.normals.size());
  ASSERT_EQ(read.faces.size(), built.faces.size());
  for (std::size_t f = 0; f < built.faces.size(); ++f) {
    for (int c = 0; c < 3; ++c) {
      const model::Corner& expected = built.faces[f].corners[c];
      const content::ObjCorner& actual = read.faces[f].corners[c];
      ASSERT_EQ(actual.position, static_cast<std::uint32_t>(expected.position)) << "face " << f;
      ASSERT_EQ(actual.texcoord, static_cast<std::uint32_t>(expected.texcoord)) << "face " << f;
      ASSERT_EQ(actual.normal, static_cast<std::uint32_t>(expected.normal)) << "face " << f;
    }
  }
  EXPECT_EQ(content::buildObjMeshData(read).vertices.size(), 3 * built.faces.size());
}

TEST(GeneratedModel, NormalsAreUnitLength) {
  std::ifstream file(GLOWROOM_MODEL_FILE, std::ios::binary);
  const content::ObjModel read = content::parseObj(file);
  ASSERT_FALSE(read.normals.empty());
  for (const content::ObjPoint& n : read.normals) {
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-4);
  }
}

}  // namespace
