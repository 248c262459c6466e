#pragma once
// The fixed settings every raster pass uses: the two input layouts, the blend (source alpha
// over, alpha written as 0), the rasterizer (no culling) and the depth test (LESS_EQUAL).

#include <array>

#include "softgpu/api/pipeline_state_desc.h"

namespace gpu {

// Reads QuadVertex: position float3 at 0, colour float4 at 12, uv float2 at 28.
inline constexpr std::array<softgpu::InputElementDesc, 3> screenLayout{{
    {"POSITION", 0, softgpu::Format::R32G32B32_FLOAT, 0, 0},
    {"COLOR", 0, softgpu::Format::R32G32B32A32_FLOAT, 0, 12},
    {"TEXCOORD", 0, softgpu::Format::R32G32_FLOAT, 0, 28},
}};

// Reads the first 32 bytes of Vertex: position float4 at 0, colour float4 at 16.
inline constexpr std::array<softgpu::InputElementDesc, 2> meshLayout{{
    {"POSITION", 0, softgpu::Format::R32G32B32A32_FLOAT, 0, 0},
    {"COLOR", 0, softgpu::Format::R32G32B32A32_FLOAT, 0, 16},
}};

softgpu::BlendDesc defaultBlendDesc();
softgpu::RasterizerDesc defaultRasterizerDesc();
softgpu::DepthStencilDesc defaultDepthStencilDesc();

}  // namespace gpu
