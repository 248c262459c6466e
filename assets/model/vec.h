#pragma once
// Double-precision vectors for building the model; the OBJ text rounds them at the end.

#include <cmath>

namespace model {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) {
  return std::sqrt(dot(a, a));
}
inline Vec3 normalized(Vec3 a) {
  const double l = length(a);
  return l > 0.0 ? a * (1.0 / l) : a;
}

// A rigid placement: rotation about z (pitch of a part), then about y, then a move.
struct Pose {
  Vec3 position;
  double yaw = 0.0;    // radians about +y
  double pitch = 0.0;  // radians about +z, raising +x towards +y
  double roll = 0.0;   // radians about +x, raising +y towards +z
};

inline Vec3 rotate(const Pose& pose, Vec3 v) {
  const double cr = std::cos(pose.roll), sr = std::sin(pose.roll);
  v = {v.x, v.y * cr - v.z * sr, v.y * sr + v.z * cr};
  const double cp = std::cos(pose.pitch), sp = std::sin(pose.pitch);
  v = {v.x * cp - v.y * sp, v.x * sp + v.y * cp, v.z};
  const double cy = std::cos(pose.yaw), sy = std::sin(pose.yaw);
  return {v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy};
}

inline Vec3 apply(const Pose& pose, Vec3 p) {
  return rotate(pose, p) + pose.position;
}

}  // namespace model
