// Checks the statue as the generator builds it: outward normals that agree with each
// triangle's winding, no degenerate triangles, and every part's texture coordinates inside
// its own island of the atlas.
#include <gtest/gtest.h>

#include "assets/model/tortoise_statue.h"

namespace model {
namespace {

const ModelMesh& statue() {
  static const ModelMesh mesh = buildTortoiseStatue();
  return mesh;
}

template <typename Check>
void forEachCorner(Check check) {
  const ModelMesh& mesh = statue();
  for (const Part& part : mesh.parts) {
    SCOPED_TRACE(part.name);
    for (std::size_t f = part.firstFace; f < part.firstFace + part.faceCount; ++f) {
      for (const Corner& corner : mesh.faces[f].corners) {
        check(part, mesh.faces[f], corner);
      }
    }
  }
}

Vec3 faceNormal(const Face& face) {
  const auto& p = statue().positions;
  const Vec3 a = p[face.corners[0].position];
  return cross(p[face.corners[1].position] - a, p[face.corners[2].position] - a);
}

TEST(Statue, HasEveryPart) {
  EXPECT_EQ(statue().parts.size(), 12u);  // shell (2), head, neck, 2 eyes, 4 legs, tail, plinth
  for (const Part& part : statue().parts) {
    EXPECT_GT(part.faceCount, 0u) << part.name;
  }
}

TEST(Statue, NormalsPointAwayFromTheirPartsCentre) {
  forEachCorner([](const Part& part, const Face&, const Corner& corner) {
    const Vec3 outward = statue().positions[corner.position] - part.centre;
    ASSERT_GT(dot(statue().normals[corner.normal], outward), 0.0);
  });
}

TEST(Statue, TrianglesAreWoundLikeTheirNormalsAndNotDegenerate) {
  forEachCorner([](const Part&, const Face& face, const Corner& corner) {
    const Vec3 n = faceNormal(face);
    ASSERT_GT(length(n), 1e-10);
    ASSERT_GT(dot(n, statue().normals[corner.normal]), 0.0);
  });
}

TEST(Statue, TextureCoordinatesStayInTheirPartsIsland) {
  forEachCorner([](const Part& part, const Face&, const Corner& corner) {
    const Vec2 uv = statue().texcoords[corner.texcoord];
    const double px = uv.x * textureSize;
    const double py = (1.0 - uv.y) * textureSize;  // the reader's row from the top
    const PixelRect r = islandRect(part.island);
    ASSERT_GE(px, r.x0 + islandMargin - 1e-3);
    ASSERT_LE(px, r.x1 - islandMargin + 1e-3);
    ASSERT_GE(py, r.y0 + islandMargin - 1e-3);
    ASSERT_LE(py, r.y1 - islandMargin + 1e-3);
  });
}

}  // namespace
}  // namespace model
