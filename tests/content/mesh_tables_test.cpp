/*
 * Checks the built-in box, quad, cube and sphere meshes against their known tables and geometric
 * rules. Every mesh here is made of quads, each with four vertices of its own and two triangles,
 * so the helpers can find quad k at vertex 4k and index 6k. Colours, texture coordinates and
 * selected corners are compared with fixed values. The direction of the faces is tested through
 * the sign of a dot product with the triangle normal, which follows from the index order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "content/builtin_meshes.h"
#include "content/procedural_meshes.h"
#include "core/math.h"

namespace content {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The index list every mesh made of quads must have: 4k, 4k+1, 4k+2, 4k+2, 4k+3, 4k.
std::vector<std::uint32_t> quadIndices(std::uint32_t quads) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t k = 0; k < quads; ++k) {
    indices.insert(indices.end(), {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k});
  }
  return indices;
}

// Cross product of the two edges that leave the first corner. It is not normalised: its length is
// twice the area, so it shrinks to zero for a degenerate triangle, and swapping two indices flips
// its sign.
core::Float4 triangleNormal(const MeshData& mesh, std::size_t firstIndex) {
  const core::Float4 a = mesh.vertices[mesh.indices[firstIndex]].pos;
  const core::Float4 b = mesh.vertices[mesh.indices[firstIndex + 1]].pos;
  const core::Float4 c = mesh.vertices[mesh.indices[firstIndex + 2]].pos;
  return core::cross3(core::subtract(b, a), core::subtract(c, a));
}

// Averages the four corners. It reads vertices directly, without the indices, and so relies on
// quad k owning vertices 4k to 4k + 3.
core::Float4 quadCentre(const MeshData& mesh, std::size_t quad) {
  core::Float4 sum;
  for (std::size_t i = 0; i < 4; ++i) {
    sum = core::add(sum, mesh.vertices[4 * quad + i].pos);
  }
  return core::scale(sum, 0.25f);
}

TEST(CornellBox, FifteenQuadsWithTheQuadIndexRule) {
  const MeshData box = cornellBoxMeshData();
  ASSERT_EQ(box.vertices.size(), 60u);
  EXPECT_EQ(box.indices, quadIndices(15));
  // The last quad is k = 14, whose first vertex is 56.
  EXPECT_THAT(std::vector(box.indices.end() - 6, box.indices.end()),
              ElementsAre(56, 57, 58, 58, 59, 56));
  EXPECT_EQ(box.vertices.size() * sizeof(core::Vertex), 2880u);
}

TEST(CornellBox, WallColoursAndConstantFields) {
  const MeshData box = cornellBoxMeshData();
  for (std::size_t v = 0; v < box.vertices.size(); ++v) {
    const core::Vertex& vertex = box.vertices[v];
    const std::size_t quad = v / 4;
    // Quad 3, vertices 12 to 15, is green and quad 4, vertices 16 to 19, is red. All the others
    // are white.
    const core::Float4 expected = quad == 3   ? core::Float4{0, 1, 0, 1}
                                  : quad == 4 ? core::Float4{1, 0, 0, 1}
                                              : core::Float4{1, 1, 1, 1};
    EXPECT_EQ(vertex.color.x, expected.x) << "vertex " << v;
    EXPECT_EQ(vertex.color.y, expected.y) << "vertex " << v;
    EXPECT_EQ(vertex.color.z, expected.z) << "vertex " << v;
    EXPECT_EQ(vertex.color.w, 1.0f);
    EXPECT_EQ(vertex.pos.w, 1.0f);
    EXPECT_EQ(vertex.texcoord.x, 1.0f);
    EXPECT_EQ(vertex.texcoord.w, 1.0f);
  }
  // Vertex 16 is 4 * 4 + 0, and vertex 43 below is 4 * 10 + 3.
  EXPECT_EQ(box.vertices[16].pos.x, 552.8f);  // red wall, corner 0
  EXPECT_EQ(box.vertices[43].pos.z, 406.0f);  // tall block top, corner 3
}

TEST(CornellBox, FacesPointUpIntoTheRoomAndAwayFromTheBlocks) {
  const MeshData box = cornellBoxMeshData();
  // Only the sign of a dot product is tested against these points, so they need to lie inside the
  // room or the block but not exactly at its centre.
  const core::Float4 roomCentre{278, 274, 280, 1};
  const core::Float4 shortBlock{186, 82, 168, 1};
  const core::Float4 tallBlock{368, 165, 351, 1};
  for (std::size_t quad = 0; quad < 15; ++quad) {
    const core::Float4 n = triangleNormal(box, 6 * quad);
    // The ceiling also faces up, away from the room, so it cannot go through the wall test below,
    // which requires a normal towards the room centre.
    if (quad == 0 || quad == 1 || quad == 5 || quad == 10) {
      EXPECT_GT(n.y, 0.0f) << "quad " << quad;  // floor, ceiling and block tops face up
    } else if (quad <= 4) {
      EXPECT_GT(core::dot3(n, core::subtract(roomCentre, quadCentre(box, quad))), 0.0f)
          << "wall " << quad;
    } else {
      const core::Float4 block = quad < 10 ? shortBlock : tallBlock;
      // The vector runs from the side to the middle of its block, so a negative product means the
      // normal points outwards. Quads 6 to 9 belong to the short block and 11 to 14 to the tall
      // one.
      EXPECT_LT(core::dot3(n, core::subtract(block, quadCentre(box, quad))), 0.0f)
          << "block side " << quad;
    }
  }
}

TEST(UnitQuad, CornersNormalAndDownwardV) {
  const MeshData quad = quadMeshData();
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_THAT(quad.indices, ElementsAre(0, 1, 2, 2, 3, 0));
  // Each row holds x, y, u, v. The top corners at y = 1 have v = 0 and the bottom ones v = 1, so v
  // grows downwards.
  const float expected[4][4] = {{1, 1, 1, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
  for (int v = 0; v < 4; ++v) {
    const core::Vertex& vertex = quad.vertices[v];
    EXPECT_EQ(vertex.pos.x, expected[v][0]);
    EXPECT_EQ(vertex.pos.y, expected[v][1]);
    EXPECT_EQ(vertex.texcoord.x, expected[v][2]);
    EXPECT_EQ(vertex.texcoord.y, expected[v][3]);
    EXPECT_EQ(vertex.pos.z, 0.0f);
    EXPECT_EQ(vertex.color.z, 1.0f);
    EXPECT_EQ(vertex.color.w, 1.0f);
  }
}

TEST(Cube, TwentyFourCornersOnTheUnitCubeWithOutwardTexcoordNormals) {
  const MeshData cube = cubeMeshData();
  ASSERT_EQ(cube.vertices.size(), 24u);
  EXPECT_EQ(cube.indices, quadIndices(6));
  for (std::size_t face = 0; face < 6; ++face) {
    // The cube keeps its face normal in the texture coordinate, which leaves the colour field free
    // for plain white.
    const core::Float4 normal = cube.vertices[4 * face].texcoord;
    for (std::size_t i = 0; i < 4; ++i) {
      const core::Vertex& v = cube.vertices[4 * face + i];
      // With corners at plus or minus 1 the three magnitudes add up to 3. The product on the next
      // line then places the corner on the side its normal names.
      EXPECT_EQ(std::abs(v.pos.x) + std::abs(v.pos.y) + std::abs(v.pos.z), 3.0f);
      EXPECT_EQ(core::dot3(v.pos, normal), 1.0f) << "corner on the face the normal names";
      EXPECT_EQ(v.texcoord.w, 1.0f);
      EXPECT_EQ(v.color.x + v.color.y + v.color.z + v.color.w, 4.0f);
    }
    // The winding points into the cube for faces 0, 1, 3, 5 and out of it for 2 and 4.
    const float windingSign = core::dot3(triangleNormal(cube, 6 * face), normal);
    const bool outward = face == 2 || face == 4;
    EXPECT_EQ(windingSign > 0, outward) << "face " << face;
  }
}

TEST(CheckerSphere, CountsColoursAndKnownCorners) {
  const core::Float4 a{1, 1, 1, 1};
  const core::Float4 b{1, 0, 0, 1};
  const MeshData sphere = checkerSphereMeshData(a, b);
  // 16 steps around times 8 from pole to pole make 128 quads, with 4 vertices each.
  ASSERT_EQ(sphere.vertices.size(), 512u);
  EXPECT_EQ(sphere.indices, quadIndices(128));

  EXPECT_NEAR(sphere.vertices[0].pos.y, 1.0f, 1e-6f);
  // Vertex 1 lies one step of 180 / 8 = 22.5 degrees from the pole: sin gives 0.38268 and cos
  // 0.92388.
  EXPECT_NEAR(sphere.vertices[1].pos.x, 0.38268f, 1e-5f);
  EXPECT_NEAR(sphere.vertices[1].pos.y, 0.92388f, 1e-5f);
  EXPECT_NEAR(sphere.vertices[1].pos.z, 0.0f, 1e-6f);

  for (std::size_t q = 0; q < 128; ++q) {
    const int i = static_cast<int>(q / 8);
    const int j = static_cast<int>(q % 8);
    // Neighbouring quads differ in parity. Quad 1 (i=0, j=1) takes b, and quad 9 (i=1, j=1) takes
    // a.
    const core::Float4 expected = (i + j) % 2 == 0 ? a : b;
    // Comparing y is enough, since it is 1 in colour a and 0 in colour b.
    EXPECT_EQ(sphere.vertices[4 * q].color.y, expected.y) << "quad i=" << i << " j=" << j;
  }
  for (const core::Vertex& v : sphere.vertices) {
    EXPECT_NEAR(core::dot3(v.pos, v.pos), 1.0f, 1e-5f);
    EXPECT_EQ(v.pos.w, 1.0f);
    // On a unit sphere around the origin the position is also the outward normal, so the texture
    // coordinate repeats it.
    EXPECT_EQ(v.texcoord.x, v.pos.x);
    EXPECT_EQ(v.texcoord.y, v.pos.y);
    EXPECT_EQ(v.texcoord.z, v.pos.z);
  }
}

TEST(CheckerSphere, NonDegenerateTrianglesWindInward) {
  const MeshData sphere = checkerSphereMeshData({1, 1, 1, 1}, {0, 0, 0, 1});
  int inward = 0;
  for (std::size_t t = 0; t < sphere.indices.size(); t += 3) {
    const core::Float4 n = triangleNormal(sphere, t);
    // The product is a squared length, so the threshold separates triangles with no area from
    // small but real ones, whose normals are reliable.
    if (core::dot3(n, n) < 1e-8f) {
      continue;  // the pole bands each have one degenerate triangle per cell
    }
    // The first corner stands in for the outward direction, as the sphere is centred on the
    // origin. A negative product therefore means inward winding.
    const core::Float4 centre = sphere.vertices[sphere.indices[t]].pos;
    EXPECT_LT(core::dot3(n, centre), 0.0f) << "triangle " << t / 3;
    ++inward;
  }
  // 128 quads have 256 triangles, and 16 cells at each of the two poles lose one. The exact count
  // keeps the skip above from hiding more than those 32.
  EXPECT_EQ(inward, 256 - 32);
}

}  // namespace
}  // namespace content
