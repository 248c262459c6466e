#pragma once
// Plain value types shared by every layer: four-float vectors, 4 x 4 matrices and the two
// vertex layouts the meshes and the full-screen quad use.

#include <cstddef>

namespace core {

struct Float4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// Row-major 4 x 4 matrix applied to row vectors (p * M, translation in the fourth row).
struct Matrix {
  float m[4][4] = {};
};

// The vertex of every mesh: position, colour and texture coordinate, 16 bytes each.
struct Vertex {
  Float4 pos;
  Float4 color;
  Float4 texcoord;
};

// The vertex of the full-screen quad: position (3 floats), colour (4), uv (2).
struct QuadVertex {
  float position[3];
  float color[4];
  float uv[2];
};

static_assert(sizeof(Float4) == 16);
static_assert(sizeof(Matrix) == 64);
static_assert(sizeof(Vertex) == 48);
static_assert(offsetof(Vertex, pos) == 0 && offsetof(Vertex, color) == 16 &&
              offsetof(Vertex, texcoord) == 32);
static_assert(sizeof(QuadVertex) == 36);
static_assert(offsetof(QuadVertex, color) == 12 && offsetof(QuadVertex, uv) == 28);

}  // namespace core
