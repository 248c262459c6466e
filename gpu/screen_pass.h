#pragma once
// A raster pass: one HLSL text compiled into a vertex and a pixel program, the root signature
// the vertex program declares, one pipeline with the fixed settings, one command list of its
// own, and the viewport, scissor and barrier it uses while recording.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/texture.h"
#include "platform/platform_error.h"

namespace gpu {

// Index into ScreenPass::code and into the profile table.
enum class ShaderKind : int { VERTEX = 0, PIXEL = 1, GEOMETRY = 2, DOMAIN = 3, HULL = 4 };

// "vs_6_0", "ps_6_0", "gs_6_0", "ds_6_0", "hs_6_0"; "unbdefined" for any other kind.
std::string_view shaderProfile(int kind);

// A program that does not compile, or a pipeline built without its programs. The show stops
// with its message.
class ShaderCompileError : public platform::PlatformError {
 public:
  using platform::PlatformError::PlatformError;
};

struct ScreenPass {
  std::string name = "screen pass";
  softgpu::CpuDescriptorHandle rtvHandle;
  std::shared_ptr<softgpu::PipelineState> pipelineState;
  std::shared_ptr<softgpu::RootSignature> rootSignature;
  std::shared_ptr<softgpu::CommandList> commandList;
  std::array<std::shared_ptr<const softgpu::ShaderBytecode>, 5> code;
  softgpu::ResourceBarrier barrier;
  softgpu::Viewport viewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  softgpu::Rect scissor{0, 0, 0, 0};
};

// Compiles `text` (its terminating zero byte may be included) for the kind's profile into
// code[kind]. Throws ShaderCompileError with the compiler's message when it fails.
void compileShader(const GpuContext& gpu, ScreenPass& pass, ShaderKind kind, std::string_view text,
                   std::string_view entryPoint);

// Builds the root signature from the vertex program, the pipeline and the pass's closed
// command list. Throws ShaderCompileError when a program is missing or does not fit.
void buildPipeline(const GpuContext& gpu, ScreenPass& pass,
                   std::span<const softgpu::InputElementDesc> elements,
                   const softgpu::BlendDesc& blend, const softgpu::RasterizerDesc& rasterizer);

// Viewport over the render size with the given depth range, scissor over the render size.
void setFullViewport(const GpuContext& gpu, ScreenPass& pass, float minDepth, float maxDepth);

softgpu::CommandList& openOnTarget(const GpuContext& gpu, ScreenPass& pass,
                                   const RenderTexture& target);
softgpu::CommandList& openOnBackBuffer(const GpuContext& gpu, ScreenPass& pass);
void clearBackBuffer(const GpuContext& gpu, ScreenPass& pass, const core::Float4& color);
void clearTarget(ScreenPass& pass, const RenderTexture& target);
void clearTargetDepth(ScreenPass& pass, const RenderTexture& target);
// Undoes the open transition and closes the list; nothing when the list was never made.
void endPass(ScreenPass& pass);

void drawMesh(const GpuBuffer& vertexBuffer, softgpu::CommandList& list);
void drawIndexedMesh(const GpuBuffer& vertexBuffer, softgpu::CommandList& list,
                     const GpuBuffer& indexBuffer);

}  // namespace gpu
