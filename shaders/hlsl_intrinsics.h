#pragma once
// The HLSL intrinsics the native programs use, with the shader language's meaning, so that a
// native program reads like the text beside it.

#include <cmath>

namespace shaders::hlsl {

struct Float2 {
  float x = 0.0f;
  float y = 0.0f;
};

// x - y * trunc(x / y): the result has the sign of the dividend, unlike a floored modulo.
inline float fmod(float x, float y) {
  return x - y * std::trunc(x / y);
}

// Clamped to 0..1; NaN gives 0.
inline float saturate(float x) {
  return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// min and max return the other operand when one is NaN.
inline float min(float a, float b) {
  return std::fmin(a, b);
}
inline float max(float a, float b) {
  return std::fmax(a, b);
}

inline float distance(Float2 a, Float2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace shaders::hlsl
