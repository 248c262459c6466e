/*
 * Builds the ray-traced scene for chosen show times and checks its instances, their textures and
 * the light points. The fixture owns the GPU context, the effect targets and the mesh structures;
 * a test calls build with a time and then reads scene and lights. Instances are addressed by
 * position: screens at 0 to 7, the model at 8, the ceiling panel at 9, then the ball or the
 * letters. A change of that order in buildScene therefore breaks several tests together.
 */
#include "show/scene_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "show/greeting_tracks.h"
#include "softgpu/presentation/surface.h"

namespace show {
namespace {

using raytracing::MeshAccelerationStructure;
using raytracing::SceneInstance;

// Which effect target screen i shows.
constexpr std::size_t screenTargets[8] = {1, 0, 2, 2, 0, 1, 1, 0};

class SceneSchedule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(gpu::initGpuContext(gpu, std::make_shared<softgpu::MemorySurface>()), softgpu::S_OK);
    for (std::size_t i = 0; i < effectTargets.size(); ++i) {
      gpu::createRenderTexture(gpu, effectTargets[i], "effectTargets[" + std::to_string(i) + "]");
    }
    gpu::createTexture(gpu, modelTexture, 4, 4);
  }
  void TearDown() override { gpu::shutdownGpu(gpu); }

  // Empties the scene and the lights first, because tests call this repeatedly on the same members
  // and the counts must belong to one show time.
  void build(float showTime) {
    raytracing::clearInstances(scene);
    lights.clear();
    buildScene(scene, lights, structures, {effectTargets, modelTexture}, showTime);
  }

  // Translation of an instance: the stored matrix is the transposed placement.
  static core::Float4 position(const SceneInstance& instance) {
    const core::Matrix& m = instance.constants.modelMatrix;
    return {m.m[0][3], m.m[1][3], m.m[2][3], m.m[3][3]};
  }

  gpu::GpuContext gpu;
  std::array<gpu::RenderTexture, 3> effectTargets;
  gpu::Texture modelTexture;
  // Default-constructed structures are enough: the tests only compare which element an instance
  // points to, never what it contains.
  std::vector<MeshAccelerationStructure> structures = std::vector<MeshAccelerationStructure>(67);
  raytracing::SceneAccelerationStructure scene;
  LightList lights;
};

TEST_F(SceneSchedule, InstanceCountsThroughTheShow) {
  struct Case {
    float showTime;
    std::size_t instances;
    const char* what;
  };
  // Ten instances are present in every case: eight screens, the model and the panel. At 87 s the
  // ball and twelve letters make 10 + 1 + 12 = 23. Just after 86 s the total stays 24 although the
  // ball has come, because one letter leaves at the same moment.
  const Case cases[] = {
      {0.0f, 10, "screens, model and ceiling panel"},
      {59.0f, 25, "and fifteen letters"},
      {86.0f, 24, "fourteen letters but no ball yet at 86 s exactly"},
      {std::nextafter(86.0f, 90.0f), 24, "the ball from the next moment; the 81 s letter has left"},
      {87.0f, 23, "ball and twelve letters of the last group"},
      {102.5f, 11, "ball only at the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.showTime);
    EXPECT_EQ(scene.instances.size(), c.instances);
    EXPECT_EQ(scene.albedoTextures.size(), c.instances);
    EXPECT_EQ(lights.size(), 9u);
  }
}

// The material number of a textured instance equals its index in albedoTextures, so screens and
// model must occupy positions 0 to 8 whatever else is in the scene. The three times cover a scene
// without letters, one with letters and one with the ball.
TEST_F(SceneSchedule, TexturedInstancesComeFirstWithTheirOwnPositionAsMaterial) {
  for (float t : {0.0f, 59.0f, 90.0f}) {
    SCOPED_TRACE(t);
    build(t);
    ASSERT_GE(scene.instances.size(), 10u);
    for (std::size_t i = 0; i < 8; ++i) {
      const SceneInstance& screen = scene.instances[i];
      EXPECT_EQ(screen.mesh, &structures[screenMeshStructure]) << i;
      EXPECT_EQ(screen.constants.materialID, static_cast<std::int32_t>(i));
      EXPECT_EQ(screen.constants.emit, 1.5f);
      EXPECT_EQ(screen.constants.kr, 1.5f);
      EXPECT_EQ(scene.albedoTextures[i], effectTargets[screenTargets[i]].color) << i;
    }
    const SceneInstance& model = scene.instances[8];
    EXPECT_EQ(model.mesh, &structures[modelMeshStructure]);
    EXPECT_EQ(model.constants.materialID, 8);
    EXPECT_EQ(model.constants.emit, 0.0f);
    EXPECT_EQ(model.constants.kr, 0.7f);
    EXPECT_EQ(scene.albedoTextures[8], modelTexture.resource);
    for (std::size_t i = 9; i < scene.instances.size(); ++i) {
      EXPECT_EQ(scene.albedoTextures[i], nullptr) << i;
    }
  }
}

TEST_F(SceneSchedule, ScreensHangOnTheWallsFacingIntoTheRoom) {
  build(0.0f);
  for (std::size_t i = 0; i < 8; ++i) {
    const core::Float4 centre = position(scene.instances[i]);
    EXPECT_NEAR(centre.x, screenLightPoints[i].x, 1e-6f) << i;
    EXPECT_NEAR(centre.y, screenLightPoints[i].y, 1e-6f) << i;
    EXPECT_NEAR(centre.z, screenLightPoints[i].z, 1e-6f) << i;
    // The quad faces +z in its own space: third column of the stored (transposed) matrix.
    const core::Matrix& m = scene.instances[i].constants.modelMatrix;
    const core::Float4 facing{m.m[0][2], m.m[1][2], m.m[2][2], 0.0f};
    // The middle of the room is taken at x = 0, z = -5 and height is left out. A positive dot
    // product with the quad's normal means that it faces inwards; a screen turned by half a circle
    // would give a negative one.
    const core::Float4 towardsRoomMiddle{-centre.x, 0.0f, -5.0f - centre.z, 0.0f};
    EXPECT_GT(facing.x * towardsRoomMiddle.x + facing.z * towardsRoomMiddle.z, 0.0f) << i;
    EXPECT_NEAR(m.m[1][1], 1.95f, 1e-6f) << i;  // every screen is 3.9 high
  }
}

TEST_F(SceneSchedule, CeilingPanelGlowsAboveTheRoom) {
  build(30.0f);
  const SceneInstance& ceiling = scene.instances[9];
  EXPECT_EQ(ceiling.mesh, &structures[ceilingMeshStructure]);
  EXPECT_EQ(ceiling.constants.emit, 0.7f);
  EXPECT_EQ(ceiling.constants.kr, 0.1f);
  const core::Matrix& m = ceiling.constants.modelMatrix;
  EXPECT_EQ(m.m[0][0], 6.0f);
  EXPECT_EQ(m.m[1][1], 5.0f);
  EXPECT_EQ(m.m[2][2], 13.0f);
  const core::Float4 p = position(ceiling);
  EXPECT_EQ(p.y, 16.0f);
  EXPECT_EQ(p.z, -7.0f);
  EXPECT_EQ(p.w, 1.0f);
}

TEST_F(SceneSchedule, BallBouncesAlongTheRoom) {
  constexpr float halfPi = std::numbers::pi_v<float> / 2.0f;
  struct Case {
    float showTime;
    float x;
    float height;
  };
  // The ball starts at x = -9 and moves one unit a second, at a height of 4.5 + |sin(t - 86)|. A
  // quarter period after 86 s the sine is 1 and the height 5.5; at 102.5 s, 16.5 s have passed and
  // x is -9 + 16.5 = 7.5.
  const Case cases[] = {
      {std::nextafter(86.0f, 90.0f), -9.0f, 4.5f},
      {86.0f + halfPi, -9.0f + halfPi, 5.5f},
      {102.5f, 7.5f, 4.5f + std::fabs(std::sin(16.5f))},
  };
  for (const Case& c : cases) {
    build(c.showTime);
    ASSERT_GE(scene.instances.size(), 11u) << c.showTime;
    const SceneInstance& ball = scene.instances[10];
    EXPECT_EQ(ball.mesh, &structures[ballMeshStructure]);
    EXPECT_EQ(ball.constants.emit, 0.0f);
    EXPECT_EQ(ball.constants.kr, 1.0f);
    const core::Float4 p = position(ball);
    // Floats near 86 lie about 7.6e-6 apart, so the time since 86 s is rounded by more than the
    // 1e-6 allowed for the constant z.
    EXPECT_NEAR(p.x, c.x, 1e-4f) << c.showTime;
    EXPECT_NEAR(p.y, c.height, 1e-4f) << c.showTime;
    EXPECT_NEAR(p.z, 8.7f, 1e-6f) << c.showTime;
    // Half size, turned showTime radians about y.
    const core::Matrix& m = ball.constants.modelMatrix;
    EXPECT_NEAR(m.m[0][0], 0.5f * std::cos(c.showTime), 1e-5f) << c.showTime;
    EXPECT_NEAR(m.m[1][1], 0.5f, 1e-6f) << c.showTime;
  }
}

TEST_F(SceneSchedule, LettersFollowTheFixedInstancesInTrackOrder) {
  // At 59 s the ball is not there yet, so the letters begin at index 10, which the ball takes
  // after 86 s.
  build(59.0f);
  const auto placements = evaluateTracks(greetingTracks(), 59.0f);
  ASSERT_EQ(scene.instances.size(), 10 + placements.size());
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const SceneInstance& letter = scene.instances[10 + i];
    // Mesh numbers count from 1: number 1 is structure 0.
    EXPECT_EQ(letter.mesh, &structures[static_cast<std::size_t>(placements[i].meshNumber - 1)]);
    EXPECT_EQ(letter.constants.emit, 0.0f);
    EXPECT_EQ(letter.constants.kr, 0.8f);
    // A placement keeps its translation in the fourth row and the instance stores the transpose,
    // so x moves from m[3][0] to m[0][3].
    EXPECT_EQ(letter.constants.modelMatrix.m[0][3], placements[i].modelMatrix.m[3][0]);
  }
}

TEST_F(SceneSchedule, LightPointsInOrder) {
  build(90.0f);
  ASSERT_EQ(lights.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(lights[i].x, screenLightPoints[i].x) << i;
    EXPECT_EQ(lights[i].z, screenLightPoints[i].z) << i;
  }
  EXPECT_EQ(lights[8].y, 14.0f);
  EXPECT_EQ(lights[8].z, 0.5f);
  EXPECT_EQ(lights[8].w, 0.0f);
}

TEST_F(SceneSchedule, MissingMeshStructuresAreRefused) {
  structures.resize(4);  // no ball, no glyphs
  // Four structures suffice while only screens, model and panel are shown; the ball at 90 s and
  // the letters at 59 s need structures beyond them.
  EXPECT_NO_THROW(build(10.0f));
  EXPECT_THROW(build(90.0f), std::out_of_range);
  EXPECT_THROW(build(59.0f), std::out_of_range);
  AnimationTrack broken = makeGreetingTrack(0, 1.0f);
  // This call does not go through build, so it has to empty what the refused builds may have left.
  raytracing::clearInstances(scene);
  lights.clear();
  EXPECT_THROW(
      buildScene(scene, lights, structures, {effectTargets, modelTexture}, 2.0f, {&broken, 1}),
      std::out_of_range);
}

}  // namespace
}  // namespace show
