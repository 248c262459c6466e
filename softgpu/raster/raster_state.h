#pragma once
// What one draw hands to the rasterizer: the pipeline, the program's resources, the bound
// targets, viewport and scissor.

#include <cstdint>

#include "softgpu/api/pipeline_state.h"
#include "softgpu/shading/shader_resources.h"

namespace softgpu {

class Resource;

struct Viewport {
  float topLeftX = 0.0f;
  float topLeftY = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float minDepth = 0.0f;
  float maxDepth = 1.0f;
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

struct RasterState {
  const PipelineState* pipeline = nullptr;
  const ShaderResources* resources = nullptr;
  Resource* renderTarget = nullptr;  // may be null: depth-only drawing
  Resource* depthBuffer = nullptr;   // may be null: no depth test
  Viewport viewport;
  Rect scissor;
};

}  // namespace softgpu
