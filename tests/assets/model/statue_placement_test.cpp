// Checks where the statue stands in the show: seen whole in the final held view, mostly
// seen when the camera arrives there, clear of the lane of the letters and the ball, and
// standing on the floor the ball bounces on.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/model/tortoise_statue.h"
#include "core/math.h"

namespace {

constexpr float renderWidth = 800.0f;
constexpr float renderHeight = 600.0f;

struct CameraPose {
  const char* name;
  core::Float4 eye;
  core::Float4 direction;
  core::Float4 up;
  double visibleAtLeast;  // fraction of the statue's vertices inside the frame
};

void PrintTo(const CameraPose& pose, std::ostream* out) {
  *out << pose.name;
}

// Keys 14 and 15 of the show's camera route; key 15 is held from 60.3 s to the end.
const CameraPose poses[] = {
    {"arrival_54s",
     {4.176864f, 8.31041f, 15.79644f},
     {-0.2896295f, -0.1986693f, -0.9362934f},
     {-0.0587108f, 0.9800666f, -0.1897961f},
     0.9},
    {"final_view",
     {4.476273f, 8.744653f, 15.06162f},
     {-0.2721922f, -0.3894183f, -0.8799232f},
     {-0.115081f, 0.921061f, -0.3720255f},
     1.0},
};

core::Float4 toFloat4(model::Vec3 v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 1.0f};
}

bool insideFrame(const core::Matrix& viewProjection, model::Vec3 position) {
  const core::Float4 clip = core::transformPoint(toFloat4(position), viewProjection);
  if (clip.w <= 0.0f) {
    return false;
  }
  const float x = (clip.x / clip.w + 1.0f) * 0.5f * renderWidth;
  const float y = (1.0f - clip.y / clip.w) * 0.5f * renderHeight;
  return x >= 0.0f && x < renderWidth && y >= 0.0f && y < renderHeight;
}

class StatueInView : public testing::TestWithParam<CameraPose> {};

TEST_P(StatueInView, IsInsideTheFrame) {
  const CameraPose& pose = GetParam();
  const core::Matrix viewProjection = core::matrixMultiply(
      core::matrixLookToLH(pose.eye, pose.direction, pose.up),
      core::matrixPerspectiveFovLH(1.0471976f, renderWidth / renderHeight, 0.01f, 100.0f));
  const auto& positions = model::buildTortoiseStatue().positions;
  const auto inside = std::count_if(positions.begin(), positions.end(),
                                    [&](model::Vec3 p) { return insideFrame(viewProjection, p); });
  EXPECT_GE(static_cast<double>(inside) / static_cast<double>(positions.size()),
            pose.visibleAtLeast);
}

INSTANTIATE_TEST_SUITE_P(CameraRoute, StatueInView, testing::ValuesIn(poses),
                         [](const testing::TestParamInfo<CameraPose>& param) {
                           return param.param.name;
                         });

TEST(StatuePlacement, KeepsClearOfTheLaneOfLettersAndBall) {
  // Letters (y 4.2 to 6.2) and the ball (radius 0.5, y 4.0 to 6.0) travel along z = 8.7,
  // and screens 6 and 7 stand at z = 7.25 in front of the final view.
  for (const model::Vec3& p : model::buildTortoiseStatue().positions) {
    ASSERT_GT(p.z, 9.25) << p.x << " " << p.y << " " << p.z;
  }
}

TEST(StatuePlacement, StandsOnTheFloorTheBallBouncesOn) {
  const auto& positions = model::buildTortoiseStatue().positions;
  const auto lowest = std::min_element(positions.begin(), positions.end(),
                                       [](model::Vec3 a, model::Vec3 b) { return a.y < b.y; });
  EXPECT_NEAR(lowest->y, 4.0, 0.01);
}

}  // namespace
