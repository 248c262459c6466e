#pragma once
// The vertex programs of the full-screen texts: each vertex of the screen quad goes to clip
// position (2u - 1, 2v - 1, 0, 1) from its uv alone, so the quad covers the whole target.
// Inputs: POSITION, COLOR, TEXCOORD; varyings: uv (two floats).

#include "softgpu/shading/program.h"

namespace shaders {

inline constexpr int fullScreenVaryingCount = 2;
inline constexpr int texcoordInput = 2;

inline void placeByUv(const core::Float4& uv, softgpu::VertexOutput& output) {
  output.position = {uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f, 0.0f, 1.0f};
}

// The uv passes through: v = 1 is the top row of the target.
inline void fullScreenVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources&,
                             softgpu::VertexOutput& output) {
  const core::Float4 uv = input.attributes[texcoordInput];
  placeByUv(uv, output);
  output.varyings[0] = uv.x;
  output.varyings[1] = uv.y;
}

// The uv leaves as (u, 1 - v), so that sampling an image shows its first row at the top.
inline void flippedFullScreenVertex(const softgpu::VertexInput& input,
                                    const softgpu::ShaderResources&,
                                    softgpu::VertexOutput& output) {
  const core::Float4 uv = input.attributes[texcoordInput];
  placeByUv(uv, output);
  output.varyings[0] = uv.x;
  output.varyings[1] = 1.0f - uv.y;
}

}  // namespace shaders
