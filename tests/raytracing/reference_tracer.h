#pragma once
// A reference for the ray-tracing library, written from the HLSL text alone: plain C++, no
// acceleration structure, every ray tested against every triangle in double precision with
// the triangle's edges counted as inside, and the ray-generation, closest-hit and miss
// programs evaluated as the text writes them (float arithmetic in the text's order, the one
// payload carried through the whole recursion). Textures are sampled as the device does:
// bilinear, clamped, texel centres at half-integers.
//
// Some results depend on the last bits of a hit, which an exact intersector and a float one
// legitimately round differently: rand's inputs next to a rounding step, a ray that passes a
// mesh's outer edge within its rounding. The reference marks such a pixel instead of
// guessing; the others must agree with the device within the output's precision.

#include <cstdint>
#include <span>
#include <vector>

#include "core/types.h"
#include "shaders/raytracing_constants.h"

namespace reference {

// Texels as floats, read from B8G8R8A8_UNORM bytes as the device reads them.
struct Texture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<core::Float4> texels;  // rows top to bottom
};
Texture textureFromBgra8(std::span<const std::byte> bytes, std::uint32_t width,
                         std::uint32_t height);

struct Mesh {
  std::vector<core::Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

struct Instance {
  const Mesh* mesh = nullptr;
  core::Matrix placement;  // row-vector convention, translation in the fourth row
  float emit = 0.0f;
  float kr = 0.0f;
  std::int32_t materialID = 0;
  bool textured = false;  // the textured closest-hit program, else the vertex-coloured one
};

struct Scene {
  std::vector<Instance> instances;
  std::vector<const Texture*> albedo;  // the albedo table: the textured instances in order
  shaders::SceneConstantBuffer constants;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the ray-generation program writes for one pixel.
struct Pixel {
  core::Float4 color;
  core::Float4 normal;
  core::Float4 world;
  bool wellConditioned = true;
  std::uint32_t raysTraced = 0;
  // What the pixel's recursion went through, so that a test can tell what it covered.
  std::uint32_t texturedSurfacesShaded = 0;  // non-emissive textured hits shaded
  std::uint32_t colouredSurfacesShaded = 0;  // non-emissive vertex-coloured hits shaded
  std::uint32_t coneRaysBroughtColour = 0;   // cone rays that came back with a colour
  std::uint32_t probesCounted = 0;           // probes that found a light source
};

// A triangle of the scene, placed in the world in double precision.
struct WorldTriangle {
  double v[3][3];     // corners in index order
  bool outerEdge[3];  // edge k (opposite corner k) belongs to this triangle alone
  std::uint32_t instance;
  std::uint32_t primitive;
};

class Tracer {
 public:
  explicit Tracer(const Scene& scene);
  Pixel tracePixel(std::uint32_t x, std::uint32_t y) const;

 private:
  friend class Recursion;

  const Scene& scene_;
  std::vector<WorldTriangle> triangles_;
};

}  // namespace reference
