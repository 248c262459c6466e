#include "show/camera_route.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/math.h"

namespace show {
namespace {

constexpr float fieldOfViewY = 1.0471976f;
constexpr float nearPlane = 0.01f;
constexpr float farPlane = 100.0f;

constexpr core::Float4 level{-0.9995736f, 0.0f, 0.02919978f, 0.0f};
constexpr core::Float4 upright{0.0f, 1.0f, 0.0f, 0.0f};
constexpr core::Float4 finalEye{4.476273f, 8.744653f, 15.06162f, 0.0f};
constexpr core::Float4 finalDirection{-0.2721922f, -0.3894183f, -0.8799232f, 0.0f};
constexpr core::Float4 finalUp{-0.115081f, 0.921061f, -0.3720255f, 0.0f};

// Equal neighbours (0-1, 4-5, 8-9, 15-16) hold the pose; the others move it. The last key lies
// beyond the end of the show, so the camera holds key 15 to the end.
constexpr std::array<CameraKey, 17> cameraKeys{{
    {{11.74265f, 6.45f, -9.35581f, 0.0f}, level, upright, 0.0f},
    {{11.74265f, 6.45f, -9.35581f, 0.0f}, level, upright, 15.585f},
    {{12.5123f, 6.45f, -9.378294f, 0.0f}, level, upright, 16.223f},
    {{12.38155f, 6.45f, -17.62456f, 0.0f}, level, upright, 17.5f},
    {{11.8318f, 6.45f, -17.60851f, 0.0f}, level, upright, 18.298f},
    {{11.8318f, 6.45f, -17.60851f, 0.0f}, level, upright, 29.287f},
    {{12.52443f, 6.45f, -17.62033f, 0.0f}, level, upright, 29.926f},
    {{12.85342f, 6.45f, -1.461677f, 0.0f}, level, upright, 31.564f},
    {{11.97382f, 6.45f, -1.435981f, 0.0f}, level, upright, 32.362f},
    {{11.97382f, 6.45f, -1.435981f, 0.0f}, level, upright, 43.191f},
    {{12.74347f, 6.45f, -1.458465f, 0.0f}, level, upright, 44.149f},
    {{15.6447f, 7.226502f, 1.777392f, 0.0f},
     {-0.9658064f, -0.1986693f, -0.1665789f, 0.0f},
     {-0.1957787f, 0.9800666f, -0.03376722f, 0.0f},
     45.106f},
    {{15.42824f, 8.374515f, 13.35548f, 0.0f},
     {-0.5533872f, -0.1986693f, -0.8088838f, 0.0f},
     {-0.1121771f, 0.9800666f, -0.1639689f, 0.0f},
     49.574f},
    {{10.83363f, 6.45f, 12.35838f, 0.0f}, {-0.6442177f, 0.0f, -0.7648422f, 0.0f}, upright, 52.33f},
    {{4.176864f, 8.31041f, 15.79644f, 0.0f},
     {-0.2896295f, -0.1986693f, -0.9362934f, 0.0f},
     {-0.0587108f, 0.9800666f, -0.1897961f, 0.0f},
     54.128f},
    {finalEye, finalDirection, finalUp, 60.319f},
    {finalEye, finalDirection, finalUp, 105.0f},
}};

// w * a + (1 - w) * b on all four components.
core::Float4 blend(core::Float4 a, core::Float4 b, float w) {
  const float v = 1.0f - w;
  return {w * a.x + v * b.x, w * a.y + v * b.y, w * a.z + v * b.z, w * a.w + v * b.w};
}

// One step at most. The index stops at the last segment, so key keyIndex + 1 always exists
// even when a capture asks for times past the last key.
void advanceRoute(CameraRoute& route, float showTimeBefore) {
  const std::size_t next = route.keyIndex + 1;
  if (next + 1 < route.keys.size() && showTimeBefore > route.keys[next].time) {
    ++route.keyIndex;
  }
}

// 1 at key keyIndex, 0 at the next key; below 0 past the next key, never above 1.
float segmentWeight(const CameraKey& from, const CameraKey& to, float showTimeBefore) {
  return std::min((to.time - showTimeBefore) / (to.time - from.time), 1.0f);
}

}  // namespace

std::span<const CameraKey> showCameraKeys() {
  return cameraKeys;
}

CameraPose evaluateCamera(CameraRoute& route, float showTimeBefore) {
  advanceRoute(route, showTimeBefore);
  const CameraKey& from = route.keys[route.keyIndex];
  const CameraKey& to = route.keys[route.keyIndex + 1];
  const float w = segmentWeight(from, to, showTimeBefore);

  // The blended direction and up are not renormalised: the look-to matrix normalises them.
  const core::Float4 eye = blend(from.eye, to.eye, w);
  const core::Float4 target =
      blend(core::add(from.eye, from.direction), core::add(to.eye, to.direction), w);
  const core::Float4 up = blend(from.up, to.up, w);

  CameraPose pose;
  pose.eye = eye;
  pose.view = core::matrixLookToLH(eye, core::subtract(target, eye), up);
  pose.projection = showProjection(route.aspect);
  const core::Matrix viewProjection = core::matrixMultiply(pose.view, pose.projection);
  pose.invViewProj = core::matrixInverse(core::matrixTranspose(viewProjection));
  return pose;
}

core::Matrix showProjection(float aspect) {
  return core::matrixPerspectiveFovLH(fieldOfViewY, aspect, nearPlane, farPlane);
}

core::Matrix textView() {
  return core::matrixLookToLH({0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, upright);
}

core::Matrix orbitView(float showTimeBefore) {
  const float angle = 0.3f * showTimeBefore;
  const core::Float4 eye{16.0f * std::cos(angle), 8.0f, 16.0f * std::sin(angle), 0.0f};
  const core::Float4 lookAt{0.0f, 1.5f, 0.0f, 0.0f};
  return core::matrixLookToLH(eye, core::subtract(lookAt, eye), upright);
}

}  // namespace show
