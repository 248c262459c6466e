/*
 * Checks the camera's path through the show and the matrices built from it. The route is stateful:
 * evaluating a frame may move its key index on, by at most one key, and then blends the two keys
 * around that index, so a late time has to be reached through a run of earlier frames. Several
 * tests therefore set the index by hand or step through time first. The rest compare projection,
 * inverse, text and orbit matrices with points whose images can be worked out by hand.
 */
#include "show/camera_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/math.h"

namespace show {
namespace {

constexpr float tolerance = 1e-4f;

// Leaves w out, since eyes carry 0 there and points carry 1.
void expectNear(core::Float4 actual, core::Float4 expected, float within = tolerance) {
  EXPECT_NEAR(actual.x, expected.x, within);
  EXPECT_NEAR(actual.y, expected.y, within);
  EXPECT_NEAR(actual.z, expected.z, within);
}

// The eye between key a (weight w) and key b, worked out in double precision.
core::Float4 eyeBetween(const CameraKey& a, const CameraKey& b, double w) {
  // The weight belongs to a, so it falls from 1 to 0 across the segment and turns negative past b,
  // which continues the line beyond it.
  auto mix = [w](float p, float q) { return static_cast<float>(w * p + (1.0 - w) * q); };
  return {mix(a.eye.x, b.eye.x), mix(a.eye.y, b.eye.y), mix(a.eye.z, b.eye.z), 0.0f};
}

TEST(CameraRoute, HasSeventeenKeysInAscendingTime) {
  const auto keys = showCameraKeys();
  ASSERT_EQ(keys.size(), 17u);
  for (std::size_t i = 1; i < keys.size(); ++i) {
    EXPECT_LT(keys[i - 1].time, keys[i].time) << i;
  }
  // The last key lies after the latest frame time of the simulated run below, which stops before
  // 102.5 s.
  EXPECT_EQ(keys[16].time, 105.0f);
}

TEST(CameraRoute, EdgeCasesOfOneFrame) {
  const auto keys = showCameraKeys();
  struct Case {
    const char* what;
    std::uint32_t keyIndexBefore;
    float showTimeBefore;
    std::uint32_t keyIndexAfter;
    core::Float4 eye;
  };
  // The index moves on when the time is strictly past the next key, and by one key per call. At
  // 17.0 s from key 0 it reaches key 1 although key 2 has passed too, so the weight is (16.223 -
  // 17.0) / 0.638, about -1.22. The highest index is 15, because a segment needs a key after it.
  const Case cases[] = {
      {"first frame sits at key 0", 0, 0.0f, 0, keys[0].eye},
      {"keys 0 and 1 hold the pose", 0, 10.0f, 0, keys[0].eye},
      {"at the next key's time: no advance, pose of that key", 0, 15.585f, 0, keys[1].eye},
      {"just past a key: one step", 0, 15.9f, 1,
       eyeBetween(keys[1], keys[2], (16.223 - 15.9) / (16.223 - 15.585))},
      {"two keys passed at once: one step, blended beyond the segment", 0, 17.0f, 1,
       eyeBetween(keys[1], keys[2], (16.223 - 17.0) / (16.223 - 15.585))},
      {"the catch-up frame", 1, 17.0f, 2,
       eyeBetween(keys[2], keys[3], (17.5 - 17.0) / (17.5 - 16.223))},
      {"holds key 15 from 60.319 s", 15, 80.0f, 15, keys[15].eye},
      {"holds key 15 at the end of the show", 15, 102.5f, 15, keys[15].eye},
      {"past the last key the route stays on its last segment", 15, 200.0f, 15, keys[15].eye},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraRoute route;
    route.keyIndex = c.keyIndexBefore;
    const CameraPose pose = evaluateCamera(route, c.showTimeBefore);
    EXPECT_EQ(route.keyIndex, c.keyIndexAfter);
    expectNear(pose.eye, c.eye);
    // Compared exactly, as expectNear does not look at w.
    EXPECT_EQ(pose.eye.w, 0.0f);
  }
}

TEST(CameraRoute, BlendedBeyondTheSegmentLiesOnItsContinuation) {
  const auto keys = showCameraKeys();
  CameraRoute route;
  const core::Float4 eye = evaluateCamera(route, 17.0f).eye;
  // Past key 2 along the line from key 1 to key 2.
  const core::Float4 along = core::subtract(keys[2].eye, keys[1].eye);
  const core::Float4 beyond = core::subtract(eye, keys[2].eye);
  // A positive dot product puts the eye on the far side of key 2; the near-zero squared cross
  // product then shows that it has not left the line.
  EXPECT_GT(core::dot3(beyond, along), 0.0f);
  EXPECT_NEAR(core::dot3(core::cross3(beyond, along), core::cross3(beyond, along)), 0.0f, 1e-6f);
}

// Frames of 16 ms, and one slow frame that takes t0 from 15.5 s past the times of keys 1 and
// 2 (15.585 s and 16.223 s) to 17 s: that frame moves one key on and blends beyond key 2,
// the next one catches up, and the route still ends on key 15.
TEST(CameraRoute, AFrameThatPassesTwoKeysMovesOneKeyAndTheNextCatchesUp) {
  const auto keys = showCameraKeys();
  CameraRoute route;
  for (float t = 0.0f; t < 15.5f; t += 0.016f) {
    evaluateCamera(route, t);
  }
  // Confirms that the slow frame starts from key 0, since the loop stops before key 1's time of
  // 15.585 s.
  ASSERT_EQ(route.keyIndex, 0u);

  const core::Float4 slowFrameEye = evaluateCamera(route, 17.0f).eye;
  EXPECT_EQ(route.keyIndex, 1u);
  expectNear(slowFrameEye, eyeBetween(keys[1], keys[2], (16.223 - 17.0) / (16.223 - 15.585)));

  const core::Float4 nextFrameEye = evaluateCamera(route, 17.016f).eye;
  EXPECT_EQ(route.keyIndex, 2u);
  expectNear(nextFrameEye, eyeBetween(keys[2], keys[3], (17.5 - 17.016) / (17.5 - 16.223)));

  std::uint32_t previous = route.keyIndex;
  for (float t = 17.032f; t < 102.5f; t += 0.016f) {
    evaluateCamera(route, t);
    // However far the route lags, a single frame must not skip a key.
    EXPECT_LE(route.keyIndex, previous + 1) << t;
    previous = route.keyIndex;
  }
  EXPECT_EQ(route.keyIndex, 15u);
}

TEST(CameraRoute, ProjectionConstants) {
  const core::Matrix p = showProjection();
  // The square root of 3 is the cotangent of 30 degrees, so the vertical field of view is 60
  // degrees.
  const float h = std::sqrt(3.0f);
  const float r = 100.0f / (100.0f - 0.01f);
  EXPECT_NEAR(p.m[0][0], h / (800.0f / 600.0f), 1e-5f);
  EXPECT_NEAR(p.m[1][1], h, 1e-5f);
  EXPECT_NEAR(p.m[2][2], r, 1e-6f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  // With z copied into w, this offset takes the near plane at 0.01 to depth 0, and the plane at
  // 100 to (100r - 0.01r) / 100 = 1.
  EXPECT_NEAR(p.m[3][2], -r * 0.01f, 1e-7f);
  EXPECT_EQ(p.m[3][3], 0.0f);
}

// The ray-generation program reads the 64 bytes column-major, i.e. as the transpose of the
// stored rows, and multiplies the row vector (x, y, z, 1) by it.
core::Float4 unproject(const core::Matrix& invViewProj, core::Float4 ndc) {
  const core::Float4 p = core::transformPoint(ndc, core::matrixTranspose(invViewProj));
  // Dividing by w also cancels the scale lost when the clip position was reduced to w = 1, so the
  // original w is not needed.
  return {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
}

TEST(CameraRoute, InverseViewProjectionTakesClipSpaceBackToTheWorld) {
  for (float t : {0.0f, 46.0f, 53.0f, 70.0f}) {
    SCOPED_TRACE(t);
    CameraRoute route;
    // Half-second steps let the index keep up; a direct jump to 70 s would leave it at key 1.
    for (float s = 0.0f; s <= t; s += 0.5f) {
      evaluateCamera(route, s);
    }
    const CameraPose pose = evaluateCamera(route, t);
    const core::Float4 world{1.0f, 5.0f, -3.0f, 1.0f};
    const core::Float4 clip =
        core::transformPoint(world, core::matrixMultiply(pose.view, pose.projection));
    const core::Float4 ndc{clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f};
    // The tolerance is wider because projecting and unprojecting with planes at 0.01 and 100 loses
    // digits.
    expectNear(unproject(pose.invViewProj, ndc), world, 2e-3f);
  }
}

TEST(CameraRoute, ScreenCentreOnTheNearPlaneLiesAlongTheViewDirection) {
  CameraRoute route;
  const CameraPose pose = evaluateCamera(route, 0.0f);
  const CameraKey& key = showCameraKeys()[0];
  // Depth 0 is the near plane, 0.01 in front of the eye.
  const core::Float4 expected = core::add(key.eye, core::scale(key.direction, 0.01f));
  expectNear(unproject(pose.invViewProj, {0.0f, 0.0f, 0.0f, 1.0f}), expected, 1e-4f);
}

TEST(CameraRoute, TextCameraLooksAlongZFromMinusOne) {
  const core::Matrix v = textView();
  // The eye itself must land on the origin; the second point shows that x and y stay and z grows
  // by 1.
  expectNear(core::transformPoint({0, 0, -1, 1}, v), {0, 0, 0, 1});
  expectNear(core::transformPoint({1, 2, 5, 1}, v), {1, 2, 6, 1});
}

TEST(CameraRoute, OrbitCameraCirclesTheBoxAtRadiusSixteen) {
  // The orbit turns 0.3 radians a second, so a quarter turn takes about 5.24 s.
  constexpr float quarterTurn = std::numbers::pi_v<float> / 2.0f / 0.3f;
  struct Case {
    float showTimeBefore;
    core::Float4 eye;
  };
  const Case cases[] = {{0.0f, {16, 8, 0, 1}}, {quarterTurn, {0, 8, 16, 1}}};
  const core::Float4 lookAt{0, 1.5f, 0, 1};
  // The eye is 16 out and 8 - 1.5 = 6.5 above the point it looks at, about 17.27 away, and that
  // point must lie straight ahead on the view's z axis.
  const float distance = std::sqrt(16.0f * 16.0f + 6.5f * 6.5f);
  for (const Case& c : cases) {
    const core::Matrix v = orbitView(c.showTimeBefore);
    expectNear(core::transformPoint(c.eye, v), {0, 0, 0, 1}, 1e-3f);
    expectNear(core::transformPoint(lookAt, v), {0, 0, distance, 1}, 1e-3f);
  }
}

}  // namespace
}  // namespace show
