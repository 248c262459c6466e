#pragma once
// The six vertices of the screen quad: two triangles. The full-screen programs place each
// vertex by its uv alone, so the same quad covers the whole target; the sprite uses the
// positions.

#include <array>

#include "core/types.h"
#include "gpu/gpu_buffer.h"

namespace gpu {

inline constexpr std::array<core::QuadVertex, 6> screenQuadVertices{{
    {{0.3f, 0.0f, 0.0f}, {1, 1, 1, 1}, {0, 0}},
    {{0.3f, 0.55f, 0.0f}, {1, 1, 1, 1}, {0, 1}},
    {{0.55f, 0.55f, 0.0f}, {1, 1, 1, 1}, {1, 1}},
    {{0.55f, 0.55f, 0.0f}, {1, 1, 1, 1}, {1, 1}},
    {{0.55f, 0.0f, 0.0f}, {1, 1, 1, 1}, {1, 0}},
    {{0.3f, 0.0f, 0.0f}, {1, 1, 1, 1}, {0, 0}},
}};

// Uploads the quad as a vertex buffer: stride 36, 216 bytes.
bool uploadScreenQuad(const GpuContext& gpu, GpuBuffer& screenQuad);

}  // namespace gpu
