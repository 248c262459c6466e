// Scenes of quads in front of the camera whose images have closed-form answers.

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "core/render_size.h"
#include "raytracing_fixture.h"
#include "softgpu/raytracing/ray_observer.h"

namespace raytracing_test {
namespace {

using raytracing::colorOutput;
using raytracing::normalOutput;
using raytracing::worldPositionOutput;

constexpr std::uint32_t centreX = core::renderWidth / 2;
constexpr std::uint32_t centreY = core::renderHeight / 2;
constexpr float halfTolerance = 2e-3f;

void expectNear(core::Float4 actual, core::Float4 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

using KnownAnswerTest = RayTracingFixture;

TEST_F(KnownAnswerTest, AnEmissiveQuadShowsItsColourAndMissesAreZeroOverZero) {
  TestMesh& quad = addQuad(1.0f, {0.8f, 0.4f, 0.2f, 1.0f});
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 1.0f, 0.5f));
  ASSERT_TRUE(traceFrame());

  // Hit: the light source's colour; normal and position stay zero.
  expectNear(texel(colorOutput, centreX, centreY), {0.8f, 0.4f, 0.2f, 1.0f}, halfTolerance);
  expectNear(texel(normalOutput, centreX, centreY), {0, 0, 0, 1}, 0.0f);
  expectNear(texel(worldPositionOutput, centreX, centreY), {0, 0, 0, 1}, 0.0f);
  // Miss: colour 0 / 0; normal and position zero.
  const core::Float4 missed = texel(colorOutput, 0, 0);
  EXPECT_TRUE(std::isnan(missed.x) && std::isnan(missed.y) && std::isnan(missed.z));
  EXPECT_EQ(missed.w, 1.0f);
  expectNear(texel(normalOutput, 0, 0), {0, 0, 0, 1}, 0.0f);
}

TEST_F(KnownAnswerTest, AnUnlitQuadShowsItsEmissionAndTheHitGeometry) {
  TestMesh& quad = addQuad(1.0f, {0.5f, 0.5f, 0.5f, 1.0f});
  const core::Matrix placement = core::matrixTranslation(0.3f, -0.2f, 5.0f);
  raytracing::addInstance(scene, quad.structure, instanceConstants(placement, 0.0f, 0.5f));
  ASSERT_TRUE(traceFrame());

  // No probe finds a light and every cone ray escapes: four cone samples of emission 0.
  for (const auto& [x, y] : {std::pair{centreX, centreY}, std::pair{centreX + 40, centreY - 30}}) {
    expectNear(texel(colorOutput, x, y), {0, 0, 0, 1}, 0.0f);
    expectNear(texel(normalOutput, x, y), {0, 0, 1, 1}, halfTolerance);
    // The hit lies where the primary ray meets the plane z = 5.
    const core::Float4 d = primaryDirection(x, y);
    const core::Float4 hit = core::scale(d, 5.0f / d.z);
    expectNear(texel(worldPositionOutput, x, y), {hit.x, hit.y, 5.0f, 1.0f}, 5e-3f);
  }
}

TEST_F(KnownAnswerTest, ProbesThatFindALightAddTheirLightPointTerm) {
  // Probes of vertex-coloured surfaces leave away from the light point: with all nine light
  // points at the camera, each probe from the grey quad continues to the panel behind it.
  TestMesh& grey = addQuad(1.0f, {0.5f, 0.5f, 0.5f, 1.0f});
  TestMesh& panel = addQuad(50.0f, {1.0f, 0.5f, 0.25f, 1.0f});
  raytracing::addInstance(scene, grey.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 0.0f, 0.0f));
  raytracing::addInstance(scene, panel.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 10), 1.0f, 0.0f));
  ASSERT_TRUE(traceFrame());

  // Each probe: cos 1 x (1 - kr) x grey / pi x panel colour / (1 / 2 pi) = 2 x grey x panel;
  // nine of them and four cone samples weighted by kr = 0.
  const float scale = 9.0f * 2.0f * 0.5f / 13.0f;
  expectNear(texel(colorOutput, centreX, centreY), {scale * 1.0f, scale * 0.5f, scale * 0.25f, 1},
             halfTolerance);
}

TEST_F(KnownAnswerTest, TexturedInstancesSampleTheirOwnEntryOfTheAlbedoTable) {
  gpu::Texture red;
  gpu::Texture blue;
  for (auto [texture, bgra] : {std::pair{&red, std::array<std::uint8_t, 4>{0, 0, 255, 255}},
                               std::pair{&blue, std::array<std::uint8_t, 4>{255, 0, 0, 255}}}) {
    gpu::createTexture(gpu, *texture, 4, 4);
    std::vector<std::byte> pixels(4 * 4 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<std::byte>(bgra[i % 4]);
    }
    ASSERT_TRUE(gpu::writeTexturePixels(*texture, pixels, 4, 4));
  }
  TestMesh& quad = addQuadWithNormals(1.0f);
  raytracing::addTexturedInstance(scene, quad.structure, red,
                                  instanceConstants(core::matrixTranslation(-1.5f, 0, 5), 1.0f,
                                                    0.0f, raytracing::instanceCount(scene)));
  raytracing::addTexturedInstance(scene, quad.structure, blue,
                                  instanceConstants(core::matrixTranslation(1.5f, 0, 5), 1.0f, 0.0f,
                                                    raytracing::instanceCount(scene)));
  ASSERT_TRUE(traceFrame());

  expectNear(texel(colorOutput, centreX - 150, centreY), {1, 0, 0, 1}, halfTolerance);
  expectNear(texel(colorOutput, centreX + 150, centreY), {0, 0, 1, 1}, halfTolerance);
}

// A textured placement and the normal its hits must report: the placement's rotation and
// scale turn the stored normal (0, 0, -1), its w of 1 is kept, and the four are normalised.
struct NormalCase {
  const char* name;
  core::Matrix placement;
};

// The pixel whose primary ray passes closest to a world point in front of the camera.
std::pair<std::uint32_t, std::uint32_t> pixelOf(core::Float4 point) {
  const float tanHalf = std::tan(1.0471976f / 2.0f);
  const float aspect = static_cast<float>(core::renderWidth) / core::renderHeight;
  const float ndcX = point.x / point.z / (tanHalf * aspect);
  const float ndcY = point.y / point.z / tanHalf;
  return {static_cast<std::uint32_t>(std::lround((ndcX + 1.0f) / 2.0f * core::renderWidth)),
          static_cast<std::uint32_t>(std::lround((1.0f - ndcY) / 2.0f * core::renderHeight))};
}

core::Float4 expectedTexturedNormal(const core::Matrix& placement) {
  const double n[3] = {0.0, 0.0, -1.0};
  double turned[4] = {0.0, 0.0, 0.0, 1.0};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      turned[c] += n[r] * placement.m[r][c];
    }
  }
  const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] +
                                  turned[2] * turned[2] + turned[3] * turned[3]);
  return {static_cast<float>(std::fabs(turned[0] / length)),
          static_cast<float>(std::fabs(turned[1] / length)),
          static_cast<float>(std::fabs(turned[2] / length)), 1.0f};
}

TEST_F(KnownAnswerTest, TheTexturedProgramTurnsItsNormalWithoutMovingIt) {
  gpu::Texture grey;
  gpu::createTexture(gpu, grey, 2, 2);
  ASSERT_TRUE(gpu::writeTexturePixels(grey, std::vector<std::byte>(16, std::byte{128}), 2, 2));
  // The identity places a mesh whose vertices already lie in the world, as the show places
  // its model; the others move, turn and stretch a quad at the origin.
  const core::Float4 normal{0, 0, -1, 1};
  const core::Vertex inWorld[4] = {{{-1, -1, 5, 1}, normal, {0, 1, 0, 0}},
                                   {{1, -1, 5, 1}, normal, {1, 1, 0, 0}},
                                   {{1, 1, 5, 1}, normal, {1, 0, 0, 0}},
                                   {{-1, 1, 5, 1}, normal, {0, 0, 0, 0}}};
  const std::uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
  TestMesh& worldQuad = addMesh(inWorld, indices);
  TestMesh& quad = addQuadWithNormals(1.0f);
  using namespace core;
  const NormalCase cases[] = {
      {"identity", matrixIdentity()},
      {"moved", matrixTranslation(3, 0, 5)},
      {"turned and moved",
       matrixMultiply(matrixRotationY(0.5f), matrixTranslation(-0.5f, 0.2f, 6))},
      {"turned, stretched and moved",
       matrixMultiply(matrixMultiply(matrixMultiply(matrixRotationY(0.4f), matrixRotationX(0.3f)),
                                     matrixScaling(2.0f, 1.5f, 0.5f)),
                      matrixTranslation(0.5f, -0.5f, 7))},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    raytracing::clearInstances(scene);
    const bool inPlace = std::string_view(c.name) == "identity";
    raytracing::addTexturedInstance(scene, inPlace ? worldQuad.structure : quad.structure, grey,
                                    instanceConstants(c.placement, 0.0f, 0.5f, 0));
    ASSERT_TRUE(traceFrame());
    const auto [x, y] =
        pixelOf(core::transformPoint({0, 0, inPlace ? 5.0f : 0.0f, 1}, c.placement));
    expectNear(texel(normalOutput, x, y), expectedTexturedNormal(c.placement), halfTolerance);
  }
}

TEST_F(KnownAnswerTest, TheTopLevelFollowsTheInstanceListFrameByFrame) {
  TestMesh& quad = addQuad(1.0f, {0.25f, 0.5f, 1.0f, 1.0f});
  const auto left = instanceConstants(core::matrixTranslation(-1.5f, 0, 5), 1.0f, 0.0f);
  const auto right = instanceConstants(core::matrixTranslation(1.5f, 0, 5), 1.0f, 0.0f);
  raytracing::addInstance(scene, quad.structure, left);
  raytracing::addInstance(scene, quad.structure, right);
  ASSERT_TRUE(traceFrame());
  EXPECT_FALSE(std::isnan(texel(colorOutput, centreX - 150, centreY).x));
  EXPECT_FALSE(std::isnan(texel(colorOutput, centreX + 150, centreY).x));

  raytracing::clearInstances(scene);
  EXPECT_EQ(raytracing::instanceCount(scene), 0u);
  EXPECT_FALSE(raytracing::buildSceneAccelerationStructure(gpu, scene));

  raytracing::addInstance(scene, quad.structure, right);
  ASSERT_TRUE(traceFrame());
  EXPECT_TRUE(std::isnan(texel(colorOutput, centreX - 150, centreY).x));
  expectNear(texel(colorOutput, centreX + 150, centreY), {0.25f, 0.5f, 1.0f, 1}, halfTolerance);
}

TEST_F(KnownAnswerTest, PrimaryRaysWithoutADirectionOrOriginMiss) {
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 1.0f, 0.0f));
  const float nan = std::nanf("");
  const shaders::SceneConstantBuffer broken[] = {
      [] {
        auto c = cameraAtOrigin();
        c.invViewProj = core::Matrix{};  // every target point is 0 / 0
        return c;
      }(),
      [nan] {
        auto c = cameraAtOrigin();
        c.cameraPos = {nan, 0, 0, 1};
        return c;
      }(),
  };
  for (const auto& constants : broken) {
    pipeline.sceneConstants = constants;
    ASSERT_TRUE(traceFrame());
    expectNear(texel(normalOutput, centreX, centreY), {0, 0, 0, 1}, 0.0f);
    EXPECT_TRUE(std::isnan(texel(colorOutput, centreX, centreY).x));
  }
}

// Each pixel's camera ray as the dispatch traced it; a pixel's entry is written by the one
// thread tracing it.
class CameraRays final : public softgpu::RayObserver {
 public:
  CameraRays() : rays_(std::size_t{core::renderWidth} * core::renderHeight) {}
  void observe(const softgpu::ObservedRay& ray) override {
    if (ray.nesting == 0) {
      rays_[std::size_t{ray.y} * core::renderWidth + ray.x] = ray.ray;
    }
  }
  const std::vector<softgpu::RayDesc>& rays() const { return rays_; }

 private:
  std::vector<softgpu::RayDesc> rays_;
};

// The tile form aims a bundle of camera rays at a time on the widest registers of the
// instruction-set path (the test runs on each path); every ray must be the per-pixel form's,
// bit for bit, for a camera off the origin whose matrix turns, shears and divides by w.
TEST_F(KnownAnswerTest, TheTileFormAimsEveryCameraRayAsThePerPixelFormDoes) {
  TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
  raytracing::addInstance(scene, quad.structure,
                          instanceConstants(core::matrixTranslation(0, 0, 5), 1.0f, 0.0f));
  shaders::SceneConstantBuffer camera = cameraAtOrigin();
  camera.cameraPos = {1.5f, -0.7f, -2.3f, 1.0f};
  camera.invViewProj.m[0][1] += 0.13f;
  camera.invViewProj.m[1][0] -= 0.21f;
  camera.invViewProj.m[2][2] += 0.05f;
  camera.invViewProj.m[3][0] += 0.011f;
  camera.invViewProj.m[3][3] += 0.2f;
  pipeline.sceneConstants = camera;
  std::vector<softgpu::RayDesc> traced[2];
  int form = 0;
  for (const auto mode :
       {softgpu::RayDispatchMode::ONE_RAY_AT_A_TIME, softgpu::RayDispatchMode::BATCHED}) {
    CameraRays observer;
    const softgpu::ScopedDeviceSettings settings(
        *gpu.device, {.rayDispatchMode = mode, .rayObserver = &observer});
    ASSERT_TRUE(traceFrame());
    traced[form++] = observer.rays();
  }
  std::size_t differing = 0;
  for (std::size_t p = 0; p < traced[0].size(); ++p) {
    differing += std::memcmp(&traced[0][p], &traced[1][p], sizeof(softgpu::RayDesc)) == 0 ? 0 : 1;
  }
  EXPECT_EQ(differing, 0u) << "of " << traced[0].size() << " camera rays";
  EXPECT_NE(traced[0][0].direction[0], traced[0][1].direction[0]);  // rays were recorded
}

}  // namespace
}  // namespace raytracing_test
