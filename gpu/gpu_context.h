#pragma once
// The one GPU context of the process: device, direct queue, three-buffer swap chain with a
// render-target view and a depth buffer per back buffer, a command allocator per back
// buffer, the fence that paces the CPU against the GPU, and the shader compiler. Also the
// per-frame tail every GPU step relies on: reset the allocator, submit, wait, present.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/render_size.h"
#include "softgpu/api/device.h"
#include "softgpu/shading/shader_compiler.h"

namespace gpu {

inline constexpr std::uint32_t backBufferCount = 3;

struct GpuContext {
  std::shared_ptr<softgpu::Device> device;
  std::shared_ptr<softgpu::CommandQueue> commandQueue;
  std::shared_ptr<softgpu::SwapChain> swapChain;
  std::uint32_t frameIndex = 0;
  bool allowTearing = false;
  std::array<std::shared_ptr<softgpu::DescriptorHeap>, backBufferCount> rtvHeaps;
  std::array<std::shared_ptr<softgpu::Resource>, backBufferCount> backBuffers;
  std::array<std::shared_ptr<softgpu::DescriptorHeap>, backBufferCount> dsvHeaps;
  std::array<std::shared_ptr<softgpu::Resource>, backBufferCount> depthBuffers;
  std::array<std::shared_ptr<softgpu::CommandAllocator>, backBufferCount> commandAllocators;
  std::shared_ptr<softgpu::Fence> fence;
  std::shared_ptr<softgpu::Event> fenceEvent;
  // The value each back-buffer index waits for last. Every new signal takes a value above all
  // earlier ones (highestFenceValue), so a wait always covers everything submitted before.
  std::array<std::uint64_t, backBufferCount> fenceValues{};
  std::uint64_t highestFenceValue = 0;
  std::uint64_t flushValue = 0;
  std::shared_ptr<softgpu::ShaderCompiler> shaderCompiler;
  // The size of the back buffers, the depth buffers, every offscreen target and the
  // ray-tracing outputs.
  core::RenderSize renderSize;
};

// The hardware adapter with the most dedicated video memory among those that support feature
// level 12.0; ties keep the earlier one; software adapters and adapters without dedicated
// memory are never chosen. Null when none qualifies.
std::shared_ptr<softgpu::Adapter> chooseAdapter();
std::shared_ptr<softgpu::Adapter> chooseAdapterFrom(
    std::span<const std::shared_ptr<softgpu::Adapter>> adapters);

std::shared_ptr<softgpu::SwapChain> createSwapChain(
    GpuContext& gpu, std::shared_ptr<softgpu::Surface> surface, std::uint32_t width,
    std::uint32_t height, softgpu::Scaling scaling = softgpu::Scaling::STRETCH);

// Builds every field for the surface (the show window, or an image in memory) at the render
// size; the surface shows the pictures stretched over it, or kept to their shape with
// ASPECT_RATIO_STRETCH. Returns the result of the last creation step attempted: a failed
// command allocator at once, otherwise the fence creation's.
softgpu::HResult initGpuContext(GpuContext& gpu, std::shared_ptr<softgpu::Surface> surface,
                                core::RenderSize renderSize = core::defaultRenderSize,
                                softgpu::Scaling scaling = softgpu::Scaling::STRETCH);

// True when the device reports ray-tracing tier 1.0 or above.
bool supportsRayTracing(const GpuContext& gpu);

softgpu::HResult resetFrameAllocator(GpuContext& gpu);
void executeCommandLists(GpuContext& gpu, std::span<softgpu::CommandList* const> lists);
// Runs the lists of different chains side by side (see CommandQueue::executeSideBySide).
void executeSideBySide(GpuContext& gpu, std::span<softgpu::CommandList* const> lists,
                       std::span<const std::uint32_t> chains);
// Returns once the GPU has finished everything submitted so far.
void waitForGpu(GpuContext& gpu);
void presentFrame(GpuContext& gpu);
// Final flush, waiting at most 10 s, then closes the fence event.
void shutdownGpu(GpuContext& gpu);

}  // namespace gpu
