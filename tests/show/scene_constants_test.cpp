/*
 * Checks how a camera pose, a show time and a list of light points become the constant record for
 * the shaders. The first test follows the values into their fields with nine points, and the
 * second looks at the last entry when the list is shorter or longer than that.
 */
#include "show/scene_constants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace show {
namespace {

CameraPose samplePose() {
  CameraRoute route;
  return evaluateCamera(route, 0.0f);
}

LightList showLights() {
  LightList lights(screenLightPoints.begin(), screenLightPoints.end());
  lights.push_back(ceilingLightPoint);
  return lights;
}

TEST(SceneConstants, CarryEyeInverseViewProjectionTimeAndTheNinePoints) {
  const CameraPose pose = samplePose();
  shaders::SceneConstantBuffer constants;
  fillSceneConstants(constants, pose, 12.5f, showLights());
  EXPECT_EQ(std::memcmp(&constants.cameraPos, &pose.eye, sizeof pose.eye), 0);
  EXPECT_EQ(constants.cameraPos.w, 0.0f);
  // Compared as raw bytes, so the matrix has to arrive as the pose holds it, without a transpose.
  EXPECT_EQ(std::memcmp(&constants.invViewProj, &pose.invViewProj, sizeof pose.invViewProj), 0);
  EXPECT_EQ(constants.time, 12.5f);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(constants.lightPos[i].x, screenLightPoints[i].x) << i;
    EXPECT_EQ(constants.lightPos[i].z, screenLightPoints[i].z) << i;
    EXPECT_EQ(constants.lightPos[i].w, 1.0f) << i;
  }
  EXPECT_EQ(constants.lightPos[8].y, 14.0f);
  EXPECT_EQ(constants.lightPos[8].w, 0.0f);
}

TEST(SceneConstants, ListsOfTheWrongLengthNeverWritePastTheRecord) {
  struct Case {
    std::size_t points;
    float lastY;  // y of lightPos[8]
  };
  // Lists of 0 and 3 points leave the ninth entry zero; of 12 copies the ninth is stored, with y
  // 6.43.
  const Case cases[] = {{0, 0.0f}, {3, 0.0f}, {12, 6.43f}};
  for (const Case& c : cases) {
    LightList lights(c.points, screenLightPoints[0]);
    shaders::SceneConstantBuffer constants;
    // Nines beforehand make the expected zero prove that a short list overwrites the entry.
    constants.lightPos[8] = {9, 9, 9, 9};
    fillSceneConstants(constants, samplePose(), 1.0f, lights);
    EXPECT_EQ(constants.lightPos[8].y, c.lastY) << c.points;
  }
}

}  // namespace
}  // namespace show
