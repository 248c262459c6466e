/*
 * Builds the fixed pipeline descriptions; buildPipeline fetches the depth test itself, while blend
 * and rasterizer settings reach it as arguments.
 */
#include "gpu/pipeline_settings.h"

namespace gpu {

softgpu::BlendDesc defaultBlendDesc() {
  softgpu::BlendDesc desc;
  for (auto& target : desc.renderTarget) {
    target.blendEnable = true;
    target.logicOpEnable = false;
    // White at alpha 0.25 over a black target gives 0.25 * 1 + 0.75 * 0 = 0.25.
    target.srcBlend = softgpu::Blend::SRC_ALPHA;
    target.destBlend = softgpu::Blend::INV_SRC_ALPHA;
    target.blendOp = softgpu::BlendOp::ADD;
    target.srcBlendAlpha = softgpu::Blend::ZERO;
    target.destBlendAlpha = softgpu::Blend::ZERO;
    target.blendOpAlpha = softgpu::BlendOp::ADD;
    target.logicOp = softgpu::LogicOp::NOOP;
    target.renderTargetWriteMask = softgpu::COLOR_WRITE_ENABLE_ALL;
  }
  return desc;
}

softgpu::RasterizerDesc defaultRasterizerDesc() {
  softgpu::RasterizerDesc desc;
  desc.fillMode = softgpu::FillMode::SOLID;
  desc.cullMode = softgpu::CullMode::NONE;
  desc.frontCounterClockwise = false;
  desc.depthClipEnable = true;
  return desc;
}

softgpu::DepthStencilDesc defaultDepthStencilDesc() {
  softgpu::DepthStencilDesc desc;
  desc.depthEnable = true;
  desc.depthWriteMask = softgpu::DepthWriteMask::ALL;
  // Equal depth passes, so a surface at the clear depth of 1.0 is still drawn, and of two at the
  // same depth the later one is blended over the earlier.
  desc.depthFunc = softgpu::ComparisonFunc::LESS_EQUAL;
  desc.stencilEnable = false;
  return desc;
}

}  // namespace gpu
