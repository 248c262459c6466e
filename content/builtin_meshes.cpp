#include "content/builtin_meshes.h"

namespace content {
namespace {

struct Point3 {
  float x, y, z;
};

struct RoomQuad {
  core::Float4 color;
  Point3 corners[4];
};

constexpr core::Float4 white{1, 1, 1, 1};
constexpr core::Float4 green{0, 1, 0, 1};
constexpr core::Float4 red{1, 0, 0, 1};

// Corner order makes (c1 - c0) x (c2 - c0) point up for the floor, the ceiling and the
// block tops, into the room for the walls, and away from the block for the block sides.
constexpr RoomQuad cornellBoxQuads[] = {
    // Floor, ceiling, back wall, the green wall at x = 0 and the red wall opposite.
    {white, {{552.8f, 0, 0}, {0, 0, 0}, {0, 0, 559.2f}, {549.6f, 0, 559.2f}}},
    {white, {{552.8f, 548.8f, 0}, {0, 548.8f, 0}, {0, 548.8f, 559.2f}, {549.6f, 548.8f, 559.2f}}},
    {white, {{549.6f, 0, 559.2f}, {0, 0, 559.2f}, {0, 548.8f, 559.2f}, {549.6f, 548.8f, 559.2f}}},
    {green, {{0, 0, 559.2f}, {0, 0, 0}, {0, 548.8f, 0}, {0, 548.8f, 559.2f}}},
    {red, {{552.8f, 0, 0}, {549.6f, 0, 559.2f}, {556, 548.8f, 559.2f}, {556, 548.8f, 0}}},
    // Short block: top, then four sides.
    {white, {{130, 165, 65}, {82, 165, 225}, {240, 165, 272}, {290, 165, 114}}},
    {white, {{290, 0, 114}, {290, 165, 114}, {240, 165, 272}, {240, 0, 272}}},
    {white, {{130, 0, 65}, {130, 165, 65}, {290, 165, 114}, {290, 0, 114}}},
    {white, {{82, 0, 225}, {82, 165, 225}, {130, 165, 65}, {130, 0, 65}}},
    {white, {{240, 0, 272}, {240, 165, 272}, {82, 165, 225}, {82, 0, 225}}},
    // Tall block: top, then four sides.
    {white, {{423, 330, 247}, {265, 330, 296}, {314, 330, 456}, {472, 330, 406}}},
    {white, {{423, 0, 247}, {423, 330, 247}, {472, 330, 406}, {472, 0, 406}}},
    {white, {{472, 0, 406}, {472, 330, 406}, {314, 330, 456}, {314, 0, 456}}},
    {white, {{314, 0, 456}, {314, 330, 456}, {265, 330, 296}, {265, 0, 296}}},
    {white, {{265, 0, 296}, {265, 330, 296}, {423, 330, 247}, {423, 0, 247}}},
};

core::Vertex roomVertex(Point3 p, core::Float4 color) {
  return {{p.x, p.y, p.z, 1}, color, {1, 1, 1, 1}};
}

}  // namespace

MeshData cornellBoxMeshData() {
  MeshData mesh;
  for (const RoomQuad& quad : cornellBoxQuads) {
    appendQuad(mesh,
               {roomVertex(quad.corners[0], quad.color), roomVertex(quad.corners[1], quad.color),
                roomVertex(quad.corners[2], quad.color), roomVertex(quad.corners[3], quad.color)});
  }
  return mesh;
}

MeshData quadMeshData() {
  constexpr core::Float4 normal{0, 0, 1, 1};
  MeshData mesh;
  appendQuad(mesh, {{{1, 1, 0, 1}, normal, {1, 0, 0, 1}},
                    {{-1, 1, 0, 1}, normal, {0, 0, 0, 1}},
                    {{-1, -1, 0, 1}, normal, {0, 1, 0, 1}},
                    {{1, -1, 0, 1}, normal, {1, 1, 0, 1}}});
  return mesh;
}

}  // namespace content
