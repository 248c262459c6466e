#pragma once
// Sampled textures and offscreen targets. Both begin with their shader-visible heap, which
// holds the one shader-resource view that bindTexture points a root table at.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "gpu/gpu_context.h"

namespace gpu {

// A BGRA8 image in a CPU-writable heap, written from the CPU.
struct Texture {
  std::shared_ptr<softgpu::DescriptorHeap> srvHeap;
  std::shared_ptr<softgpu::Resource> resource;
};

// An offscreen 16-bit float colour target at the render size with its own depth buffer.
// Between passes `color` rests in PIXEL_SHADER_RESOURCE | NON_PIXEL_SHADER_RESOURCE and
// `depth` in DEPTH_WRITE.
struct RenderTexture {
  std::shared_ptr<softgpu::DescriptorHeap> srvHeap;
  std::shared_ptr<softgpu::Resource> color;
  std::shared_ptr<softgpu::DescriptorHeap> rtvHeap;
  std::shared_ptr<softgpu::DescriptorHeap> dsvHeap;
  softgpu::CpuDescriptorHandle rtvHandle;
  std::shared_ptr<softgpu::Resource> depth;
  softgpu::Rect scissor;
};

inline constexpr softgpu::ResourceStates shaderResourceStates =
    softgpu::ResourceStates::PIXEL_SHADER_RESOURCE |
    softgpu::ResourceStates::NON_PIXEL_SHADER_RESOURCE;

void createTexture(const GpuContext& gpu, Texture& texture, std::uint32_t width,
                   std::uint32_t height);
// Writes a BGRA8 image, rows top first. Returns false without writing when the size does not
// match the texture or the pixels are fewer than width x height x 4 bytes.
bool writeTexturePixels(Texture& texture, std::span<const std::byte> pixels, std::uint32_t width,
                        std::uint32_t height);

void createRenderTexture(const GpuContext& gpu, RenderTexture& target, std::string_view name);

// Makes the texture's heap current and points root parameter `index` at its first
// descriptor. One heap per texture: a second bind replaces the first.
void bindTexture(const Texture& texture, softgpu::CommandList& list, std::uint32_t index);
void bindTexture(const RenderTexture& target, softgpu::CommandList& list, std::uint32_t index);

}  // namespace gpu
