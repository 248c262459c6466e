#pragma once
// What one counted ray adds to a shaded hit's sum, in the ray-tracing library's own order:
//   accum + (emit + ((scale * vColor) / divisor) * rayColor / p)
// with scale = cos_theta * (1 - kr) and divisor pi for a light probe, scale = cos_theta * kr
// and divisor 2 pi for a cone ray. Float additions and products do not associate, so the
// native program keeps the text's grouping exactly rather than any cheaper one.

#include "core/types.h"

namespace shaders {

inline constexpr float pi = 3.14159264f;
// p of the text: the probability density of a direction over the hemisphere.
inline constexpr float hemisphereDensity = 1.0f / (2.0f * pi);

inline float addTerm(float accum, float emit, float scale, float vColor, float divisor,
                     float rayColor) {
  return accum + (emit + scale * vColor / divisor * rayColor / hemisphereDensity);
}

inline core::Float4 addTerm(core::Float4 accum, core::Float4 emit, float scale, core::Float4 vColor,
                            float divisor, core::Float4 rayColor) {
  return {addTerm(accum.x, emit.x, scale, vColor.x, divisor, rayColor.x),
          addTerm(accum.y, emit.y, scale, vColor.y, divisor, rayColor.y),
          addTerm(accum.z, emit.z, scale, vColor.z, divisor, rayColor.z),
          addTerm(accum.w, emit.w, scale, vColor.w, divisor, rayColor.w)};
}

// A light probe that found a light source, with the colour it brought back.
inline core::Float4 addLightPointTerm(core::Float4 accum, core::Float4 emit, float cosTheta,
                                      float kr, core::Float4 vColor, core::Float4 probeColor) {
  return addTerm(accum, emit, cosTheta * (1 - kr), vColor, pi, probeColor);
}

// A cone ray, with the colour its nested programs left in the payload.
inline core::Float4 addConeTerm(core::Float4 accum, core::Float4 emit, float cosTheta, float kr,
                                core::Float4 vColor, core::Float4 rayColor) {
  return addTerm(accum, emit, cosTheta * kr, vColor, 2 * pi, rayColor);
}

}  // namespace shaders
