// The dispatch against the reference tracer of reference_tracer.h: small scenes of turned,
// stretched and moved quads, textured and vertex-coloured, emissive and not, with light
// points on the edges that quads' two triangles share. Every pixel the reference finds
// well-conditioned must agree in all three images.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <numbers>
#include <sstream>
#include <string>

#include "core/math.h"
#include "core/render_size.h"
#include "raytracing_fixture.h"
#include "reference_tracer.h"

namespace raytracing_test {
namespace {

using core::Float4;
using core::Matrix;
using raytracing::colorOutput;
using raytracing::normalOutput;
using raytracing::worldPositionOutput;

// The outputs are half floats: rounding one changes it by up to 2^-11 of its value.
// Everything else the two sides do differently (an exact or a float hit point, an ulp of a
// float operation) moves a well-conditioned result by far less. The tolerance is twice that
// rounding, relative, or an absolute 1e-4 for values near 0; measured, the worst pixel of
// these scenes uses about half of it.
constexpr float relativeTolerance = 2.0f / 2048.0f;
constexpr float absoluteTolerance = 1e-4f;
// At most this share of the pixels compared may be left out as ill-conditioned.
constexpr double illConditionedAllowed = 0.03;

// Whether the device's value lies within the tolerance of the expected one; `worst` keeps
// the largest |device - expected| / tolerance seen.
bool agrees(float device, float expected, double& worst) {
  if (std::isnan(expected) || std::isnan(device)) {
    return std::isnan(expected) && std::isnan(device);
  }
  const float allowed = absoluteTolerance + relativeTolerance * std::fabs(expected);
  worst = std::max(worst, static_cast<double>(std::fabs(device - expected) / allowed));
  return std::fabs(device - expected) <= allowed;
}

bool agrees(Float4 device, Float4 expected, double& worst) {
  const bool x = agrees(device.x, expected.x, worst);
  const bool y = agrees(device.y, expected.y, worst);
  const bool z = agrees(device.z, expected.z, worst);
  return agrees(device.w, expected.w, worst) && x && y && z;
}

std::string text(Float4 v) {
  std::ostringstream out;
  out.precision(7);
  out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
  return out.str();
}

// A quad laid out as the show's screen quad: corners (h, h), (-h, h), (-h, -h), (h, -h) in
// the plane z = 0, triangles (0, 1, 2) and (2, 3, 0) sharing the diagonal from (h, h) to
// (-h, -h). `colours` are the vertex colours, or the normal (0, 0, 1, 1) for the textured
// program; uv spans 0..1.
reference::Mesh quadMesh(float h, const Float4 (&colours)[4]) {
  reference::Mesh mesh;
  mesh.vertices = {{{h, h, 0, 1}, colours[0], {1, 0, 0, 1}},
                   {{-h, h, 0, 1}, colours[1], {0, 0, 0, 1}},
                   {{-h, -h, 0, 1}, colours[2], {0, 1, 0, 1}},
                   {{h, -h, 0, 1}, colours[3], {1, 1, 0, 1}}};
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

reference::Mesh texturedQuadMesh() {
  const Float4 normal{0, 0, 1, 1};
  return quadMesh(1.0f, {normal, normal, normal, normal});
}

// Turn (about y, then x, then z), then stretch, then move, as the show places objects.
Matrix placement(Float4 turn, Float4 scale, Float4 position) {
  using namespace core;
  const Matrix rotation = matrixMultiply(
      matrixMultiply(matrixRotationY(turn.y), matrixRotationX(turn.x)), matrixRotationZ(turn.z));
  return matrixMultiply(matrixMultiply(rotation, matrixScaling(scale.x, scale.y, scale.z)),
                        matrixTranslation(position.x, position.y, position.z));
}

// B8G8R8A8 texels of a w x h picture whose colour changes from texel to texel.
std::vector<std::byte> patternTexels(std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::vector<std::byte> bytes;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned v = (x * 37u + y * 91u + seed * 53u) % 256u;
      bytes.push_back(static_cast<std::byte>(v));
      bytes.push_back(static_cast<std::byte>((v * 7u + 40u) % 256u));
      bytes.push_back(static_cast<std::byte>((255u - v + x * 11u) % 256u));
      bytes.push_back(std::byte{255});
    }
  }
  return bytes;
}

class ReferenceTest : public RayTracingFixture {
 protected:
  struct SceneMesh {
    TestMesh* device;
    const reference::Mesh* reference;
  };
  struct SceneTexture {
    gpu::Texture* device;
    const reference::Texture* reference;
  };

  SceneMesh mesh(reference::Mesh data) {
    const reference::Mesh& kept = referenceMeshes_.emplace_back(std::move(data));
    return {&addMesh(kept.vertices, kept.indices), &kept};
  }

  SceneTexture texture(std::uint32_t w, std::uint32_t h, unsigned seed) {
    const std::vector<std::byte> bytes = patternTexels(w, h, seed);
    gpu::Texture& device = deviceTextures_.emplace_back();
    gpu::createTexture(gpu, device, w, h);
    EXPECT_TRUE(gpu::writeTexturePixels(device, bytes, w, h));
    return {&device, &referenceTextures_.emplace_back(reference::textureFromBgra8(bytes, w, h))};
  }

  // Textured instances come first, each with materialID = its position, as the show adds them.
  void addTextured(SceneMesh m, SceneTexture t, const Matrix& place, float emit, float kr) {
    const auto materialID = static_cast<std::int32_t>(raytracing::instanceCount(scene));
    raytracing::addTexturedInstance(scene, m.device->structure, *t.device,
                                    instanceConstants(place, emit, kr, materialID));
    reference_.instances.push_back({m.reference, place, emit, kr, materialID, true});
    reference_.albedo.push_back(t.reference);
  }

  void addColoured(SceneMesh m, const Matrix& place, float emit, float kr) {
    raytracing::addInstance(scene, m.device->structure, instanceConstants(place, emit, kr));
    reference_.instances.push_back({m.reference, place, emit, kr, 0, false});
  }

  void setLights(const std::array<Float4, shaders::lightPointCount>& lights, float time) {
    for (int j = 0; j < shaders::lightPointCount; ++j) {
      pipeline.sceneConstants.lightPos[j] = lights[static_cast<std::size_t>(j)];
    }
    pipeline.sceneConstants.time = time;
  }

  struct Comparison {
    std::size_t compared = 0;
    std::size_t illConditioned = 0;
    std::size_t disagreements = 0;
    std::string firstDisagreement;
    double worst = 0.0;       // of the well-conditioned pixels, in units of the tolerance
    reference::Pixel totals;  // summed coverage counters
  };

  // Traces the frame on the device, then every `stride`-th pixel in both directions with
  // the reference, and compares the three images.
  Comparison traceAndCompare(std::uint32_t stride) {
    reference_.constants = pipeline.sceneConstants;
    reference_.width = core::renderWidth;
    reference_.height = core::renderHeight;
    Comparison result;
    if (!traceFrame()) {
      ADD_FAILURE() << "the top level was not built";
      return result;
    }
    const reference::Tracer tracer(reference_);
    for (std::uint32_t y = 0; y < core::renderHeight; y += stride) {
      for (std::uint32_t x = 0; x < core::renderWidth; x += stride) {
        const reference::Pixel expected = tracer.tracePixel(x, y);
        ++result.compared;
        result.totals.texturedSurfacesShaded += expected.texturedSurfacesShaded;
        result.totals.colouredSurfacesShaded += expected.colouredSurfacesShaded;
        result.totals.coneRaysBroughtColour += expected.coneRaysBroughtColour;
        result.totals.probesCounted += expected.probesCounted;
        if (!expected.wellConditioned) {
          ++result.illConditioned;
          continue;
        }
        const Float4 colour = texel(colorOutput, x, y);
        const Float4 normal = texel(normalOutput, x, y);
        const Float4 world = texel(worldPositionOutput, x, y);
        const bool colourAgrees = agrees(colour, expected.color, result.worst);
        const bool normalAgrees = agrees(normal, expected.normal, result.worst);
        if (agrees(world, expected.world, result.worst) && colourAgrees && normalAgrees) {
          continue;
        }
        if (result.disagreements++ == 0) {
          result.firstDisagreement = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                     "): colour " + text(colour) + " expected " +
                                     text(expected.color) + "; normal " + text(normal) +
                                     " expected " + text(expected.normal) + "; position " +
                                     text(world) + " expected " + text(expected.world);
        }
      }
    }
    return result;
  }

  void expectAgreement(const Comparison& c) {
    EXPECT_EQ(c.disagreements, 0u) << c.disagreements << " of " << c.compared
                                   << " pixels disagree; first at " << c.firstDisagreement;
    EXPECT_LE(static_cast<double>(c.illConditioned),
              illConditionedAllowed * static_cast<double>(c.compared))
        << c.illConditioned << " of " << c.compared << " pixels are ill-conditioned";
    std::printf(
        "%zu pixels compared, %zu ill-conditioned; %u textured and %u coloured shadings, "
        "%u probes counted, %u cone rays with colour; worst difference %.3f of the "
        "tolerance\n",
        c.compared, c.illConditioned, c.totals.texturedSurfacesShaded,
        c.totals.colouredSurfacesShaded, c.totals.probesCounted, c.totals.coneRaysBroughtColour,
        c.worst);
  }

  reference::Scene reference_;

 private:
  std::deque<reference::Mesh> referenceMeshes_;
  std::deque<reference::Texture> referenceTextures_;
  std::deque<gpu::Texture> deviceTextures_;
};

constexpr float pi = std::numbers::pi_v<float>;
// rand's inputs are newPos.xy + time in float. Near 65536 floats lie 1/128 apart, far more
// than an exact and a float hit position differ, so both sides draw the same cone directions
// except where the reference reports a rounding step within reach.
constexpr float coarseTime = 65536.37f;

TEST_F(ReferenceTest, ARoomOfTurnedQuadsAgreesPixelForPixel) {
  const SceneMesh texturedQuad = mesh(texturedQuadMesh());
  const SceneMesh floorQuad = mesh(quadMesh(1.0f, {{0.9f, 0.8f, 0.7f, 1},
                                                   {0.3f, 0.6f, 0.9f, 1},
                                                   {0.5f, 0.5f, 0.2f, 1},
                                                   {0.8f, 0.3f, 0.4f, 1}}));
  const SceneMesh panelQuad = mesh(quadMesh(1.0f, {{1.0f, 0.9f, 0.7f, 1},
                                                   {0.9f, 1.0f, 0.8f, 1},
                                                   {0.7f, 0.8f, 1.0f, 1},
                                                   {1.0f, 1.0f, 1.0f, 1}}));
  const SceneTexture wallPicture = texture(8, 8, 1);
  const SceneTexture screenPicture = texture(16, 8, 2);
  const SceneTexture boxPicture = texture(4, 4, 3);

  // Textured: a back wall and a small board, lit and not emissive; a glowing screen.
  const Matrix wall = placement({0, pi - 0.15f, 0, 0}, {5.0f, 3.5f, 1, 0}, {0, 0.5f, 10.0f, 1});
  const Matrix screen = placement({0, pi + 0.5f, 0, 0}, {1.2f, 0.8f, 1, 0}, {-2.5f, 1.2f, 7.0f, 1});
  const Matrix board =
      placement({0.2f, pi - 0.7f, 0, 0}, {0.8f, 0.8f, 0.8f, 0}, {1.5f, -1.0f, 5.0f, 1});
  addTextured(texturedQuad, wallPicture, wall, 0.0f, 0.6f);
  addTextured(texturedQuad, screenPicture, screen, 1.5f, 1.5f);
  addTextured(texturedQuad, boxPicture, board, 0.0f, 0.8f);
  // Vertex-coloured: a floor facing up and a glowing panel above it facing down.
  const Matrix floor = placement({-pi / 2, 0.1f, 0, 0}, {5.0f, 1, 4.0f, 0}, {0, -2.0f, 7.0f, 1});
  const Matrix panel = placement({pi / 2, 0.3f, 0, 0}, {1.5f, 1, 1, 0}, {1.5f, 3.0f, 7.5f, 1});
  addColoured(floorQuad, floor, 0.0f, 0.3f);
  addColoured(panelQuad, panel, 0.7f, 0.1f);

  // The screen's centre and points of the screen's and the panel's shared diagonals; points
  // below the floor, whose probes leave upwards; points in free space. (No point lies on a
  // lit surface: the probes of that surface would run inside its own plane.)
  const auto onDiagonal = [](const Matrix& m, float s) {
    return core::transformPoint({s, s, 0, 1}, m);
  };
  setLights({core::transformPoint({0, 0, 0, 1}, screen), onDiagonal(panel, 0.4f),
             Float4{-1.0f, 2.0f, 1.0f, 1}, Float4{1.5f, -6.0f, 7.5f, 1},
             Float4{-2.0f, -5.0f, 6.0f, 1}, onDiagonal(screen, 0.5f), Float4{0.0f, 5.0f, 4.0f, 1},
             onDiagonal(panel, -0.6f), Float4{2.0f, 0.0f, 3.0f, 1}},
            coarseTime);

  const Comparison c = traceAndCompare(2);
  expectAgreement(c);
  EXPECT_GT(c.totals.texturedSurfacesShaded, 1000u);
  EXPECT_GT(c.totals.colouredSurfacesShaded, 1000u);
  EXPECT_GT(c.totals.probesCounted, 1000u);
  EXPECT_GT(c.totals.coneRaysBroughtColour, 1000u);
}

// A tent of four triangles around a shared apex, with vertex normals (w = 1) and its
// vertices already in the world, placed by the identity as the show places its model.
reference::Mesh tentMesh(Float4 base) {
  reference::Mesh mesh;
  const auto vertex = [&](float x, float y, float z, Float4 normal, float u, float v) {
    return core::Vertex{{base.x + x, base.y + y, base.z + z, 1}, normal, {u, v, 0, 1}};
  };
  mesh.vertices = {vertex(0, 1.2f, 0, {0, 1, 0, 1}, 0.5f, 0.5f),
                   vertex(-1, 0, -1, {-0.6f, 0.5f, -0.6f, 1}, 0, 0),
                   vertex(1, 0, -1, {0.6f, 0.5f, -0.6f, 1}, 1, 0),
                   vertex(1, 0, 1, {0.6f, 0.5f, 0.6f, 1}, 1, 1),
                   vertex(-1, 0, 1, {-0.6f, 0.5f, 0.6f, 1}, 0, 1)};
  mesh.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
  return mesh;
}

TEST_F(ReferenceTest, ACornerWithATentAgreesPixelForPixel) {
  const SceneMesh texturedQuad = mesh(texturedQuadMesh());
  const SceneMesh tent = mesh(tentMesh({0.8f, -2.0f, 7.0f, 1}));
  const SceneMesh grey = mesh(quadMesh(1.0f, {{0.6f, 0.6f, 0.6f, 1},
                                              {0.7f, 0.6f, 0.5f, 1},
                                              {0.5f, 0.6f, 0.7f, 1},
                                              {0.6f, 0.6f, 0.6f, 1}}));
  const SceneMesh glow = mesh(quadMesh(1.0f, {{1.0f, 0.8f, 0.6f, 1},
                                              {0.8f, 1.0f, 0.6f, 1},
                                              {0.6f, 0.8f, 1.0f, 1},
                                              {1.0f, 1.0f, 1.0f, 1}}));
  const SceneTexture wallPicture = texture(8, 4, 4);
  const SceneTexture tentPicture = texture(4, 4, 5);
  const SceneTexture backPicture = texture(8, 8, 6);

  // A side wall facing into the room with a negative emission (not a light source, but its
  // emission is summed); the tent in place; a glowing picture at the back.
  const Matrix side = placement({0, pi / 2, 0, 0}, {1, 2.0f, 3.0f, 0}, {-2.5f, 0, 7.0f, 1});
  const Matrix back = placement({0, pi + 0.2f, 0, 0}, {2.0f, 1.5f, 1, 0}, {0.5f, 0.5f, 11.0f, 1});
  addTextured(texturedQuad, wallPicture, side, -0.2f, 0.7f);
  addTextured(tent, tentPicture, core::matrixIdentity(), 0.0f, 0.5f);
  addTextured(texturedQuad, backPicture, back, 1.2f, 0.0f);
  // A floor whose emission is exactly 0, and a glowing ceiling panel facing down.
  const Matrix floor = placement({-pi / 2, 0, 0, 0}, {3.0f, 1, 4.0f, 0}, {0, -2.0f, 7.0f, 1});
  const Matrix ceiling = placement({pi / 2, 0.4f, 0, 0}, {2.0f, 1, 1.5f, 0}, {0, 2.5f, 7.5f, 1});
  addColoured(grey, floor, 0.0f, 0.9f);
  addColoured(glow, ceiling, 1.0f, 0.0f);

  const auto onDiagonal = [](const Matrix& m, float s) {
    return core::transformPoint({s, s, 0, 1}, m);
  };
  setLights({onDiagonal(ceiling, 0.0f), onDiagonal(back, 0.0f), onDiagonal(ceiling, 0.7f),
             onDiagonal(back, -0.45f), Float4{0.0f, -7.0f, 7.5f, 1}, Float4{-1.0f, -6.0f, 9.0f, 1},
             onDiagonal(ceiling, -0.3f), Float4{1.5f, 1.0f, 4.0f, 1}, Float4{-4.0f, 0.0f, 7.0f, 1}},
            coarseTime);

  const Comparison c = traceAndCompare(2);
  expectAgreement(c);
  EXPECT_GT(c.totals.texturedSurfacesShaded, 1000u);
  EXPECT_GT(c.totals.colouredSurfacesShaded, 1000u);
  EXPECT_GT(c.totals.probesCounted, 1000u);
  EXPECT_GT(c.totals.coneRaysBroughtColour, 1000u);
}

}  // namespace
}  // namespace raytracing_test
