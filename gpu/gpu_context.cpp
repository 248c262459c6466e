/*
 * Sets up the device, queue, swap chain and per-back-buffer objects, then runs the frame cycle on
 * them. frameIndex selects the allocator, views and fence slot in use; it comes from the swap
 * chain and is read again after each present. Each submission is followed by a fence signal with a
 * new highest value, and waitForGpu and shutdownGpu add a signal of their own to wait for. A frame
 * resets its allocator, submits, waits and presents, in that order.
 */
#include "gpu/gpu_context.h"

#include <string>

#include "core/render_size.h"
#include "gpu/resource_check.h"

namespace gpu {
namespace {

using softgpu::HResult;

// Bounds the wait in shutdownGpu, so a GPU that stops responding cannot hang the exit; waitForGpu
// has no limit.
constexpr std::int64_t shutdownWaitMilliseconds = 10000;

// Needs the swap chain, whose buffers the views describe. Each view gets a heap of one descriptor,
// so its handle is the heap's start.
void createBackBufferViews(GpuContext& gpu) {
  for (std::uint32_t i = 0; i < backBufferCount; ++i) {
    gpu.device->createDescriptorHeap({softgpu::DescriptorHeapType::RTV, 1}, gpu.rtvHeaps[i]);
    gpu.rtvHeaps[i]->setName("rtvHeaps[" + std::to_string(i) + "]");
  }
  for (std::uint32_t i = 0; i < backBufferCount; ++i) {
    gpu.swapChain->getBuffer(i, gpu.backBuffers[i]);
    gpu.device->createRenderTargetView(gpu.backBuffers[i].get(), nullptr,
                                       gpu.rtvHeaps[i]->cpuDescriptorHandleForHeapStart());
  }
}

void createDepthBuffers(GpuContext& gpu) {
  for (std::uint32_t i = 0; i < backBufferCount; ++i) {
    gpu.device->createDescriptorHeap({softgpu::DescriptorHeapType::DSV, 1}, gpu.dsvHeaps[i]);
    gpu.dsvHeaps[i]->setName("dsvHeaps[" + std::to_string(i) + "]");
    auto desc = softgpu::ResourceDesc::texture2D(softgpu::Format::D32_FLOAT,
                                                 static_cast<std::uint32_t>(gpu.renderSize.width),
                                                 static_cast<std::uint32_t>(gpu.renderSize.height),
                                                 softgpu::ResourceFlags::ALLOW_DEPTH_STENCIL);
    desc.mipLevels = 0;
    softgpu::ClearValue clear;
    clear.format = softgpu::Format::D32_FLOAT;
    // The passes clear to this same depth; Direct3D 12 clears fastest when the two match.
    clear.depth = 1.0f;
    gpu.device->createCommittedResource({}, softgpu::HeapFlags::NONE, desc,
                                        softgpu::ResourceStates::DEPTH_WRITE, &clear,
                                        gpu.depthBuffers[i]);
    requireResource(gpu.depthBuffers[i], "depth buffer");
    gpu.depthBuffers[i]->setName("depthBuffers[" + std::to_string(i) + "]");
    const softgpu::DepthStencilViewDesc view{softgpu::Format::D32_FLOAT, 0};
    gpu.device->createDepthStencilView(gpu.depthBuffers[i].get(), &view,
                                       gpu.dsvHeaps[i]->cpuDescriptorHandleForHeapStart());
  }
}

// Signals a value above every earlier one for the current back-buffer index.
void signalNextValue(GpuContext& gpu) {
  // With highestFenceValue at 7 and frameIndex 2, slot 2 becomes 8 and the queue signals 8 once
  // the work before it is done.
  gpu.fenceValues[gpu.frameIndex] = ++gpu.highestFenceValue;
  gpu.commandQueue->signal(*gpu.fence, gpu.fenceValues[gpu.frameIndex]);
}

}  // namespace

std::shared_ptr<softgpu::Adapter> chooseAdapterFrom(
    std::span<const std::shared_ptr<softgpu::Adapter>> adapters) {
  std::shared_ptr<softgpu::Adapter> chosen;
  // Starting at 0 with a strict comparison rules out adapters without dedicated memory and keeps
  // the first of two equal ones: of 4, 8 and 8 GB the second is chosen.
  std::uint64_t mostMemory = 0;
  for (const auto& adapter : adapters) {
    const softgpu::AdapterDesc1& desc = adapter->getDesc1();
    const auto software = static_cast<std::uint32_t>(softgpu::AdapterFlags::SOFTWARE);
    if ((static_cast<std::uint32_t>(desc.flags) & software) != 0) {
      continue;
    }
    // A null output asks whether the device could be created without creating one.
    const bool supported = softgpu::succeeded(
        softgpu::createDevice(adapter.get(), softgpu::FeatureLevel::LEVEL_12_0, nullptr));
    if (supported && desc.dedicatedVideoMemory > mostMemory) {
      mostMemory = desc.dedicatedVideoMemory;
      chosen = adapter;
    }
  }
  return chosen;
}

std::shared_ptr<softgpu::Adapter> chooseAdapter() {
  std::shared_ptr<softgpu::Factory> factory;
  softgpu::createFactory(factory);
  std::vector<std::shared_ptr<softgpu::Adapter>> adapters;
  std::shared_ptr<softgpu::Adapter> adapter;
  for (std::uint32_t i = 0; factory->enumAdapters1(i, adapter) != softgpu::DXGI_ERROR_NOT_FOUND;
       ++i) {
    adapters.push_back(adapter);
  }
  return chooseAdapterFrom(adapters);
}

std::shared_ptr<softgpu::SwapChain> createSwapChain(GpuContext& gpu,
                                                    std::shared_ptr<softgpu::Surface> surface,
                                                    std::uint32_t width, std::uint32_t height,
                                                    softgpu::Scaling scaling) {
  std::shared_ptr<softgpu::Factory> factory;
  softgpu::createFactory(factory);
  // Must come before the flags below, which read the answer from gpu.allowTearing.
  factory->checkPresentAllowTearing(gpu.allowTearing);
  softgpu::SwapChainDesc1 desc;
  desc.width = width;
  desc.height = height;
  desc.format = softgpu::Format::R16G16B16A16_FLOAT;
  desc.bufferCount = backBufferCount;
  desc.scaling = scaling;
  desc.swapEffect = softgpu::SwapEffect::FLIP_DISCARD;
  desc.flags =
      gpu.allowTearing ? softgpu::SwapChainFlags::ALLOW_TEARING : softgpu::SwapChainFlags::NONE;
  std::shared_ptr<softgpu::SwapChain> swapChain;
  // The swap chain is tied to the queue, so commandQueue must exist by now. The empty pointer, not
  // the returned code, is what reports failure here.
  factory->createSwapChainForSurface(*gpu.commandQueue, std::move(surface), desc, swapChain);
  if (!swapChain) {
    throw softgpu::OutOfMemory("not enough memory for the swap chain's back buffers");
  }
  return swapChain;
}

HResult initGpuContext(GpuContext& gpu, std::shared_ptr<softgpu::Surface> surface,
                       core::RenderSize renderSize, softgpu::Scaling scaling) {
  // Stored first because createDepthBuffers takes its size from here.
  gpu.renderSize = renderSize;
  const auto adapter = chooseAdapter();
  softgpu::createDevice(adapter.get(), softgpu::FeatureLevel::LEVEL_12_1, &gpu.device);
  gpu.device->createCommandQueue({}, gpu.commandQueue);
  gpu.commandQueue->setName("commandQueue");
  gpu.swapChain =
      createSwapChain(gpu, std::move(surface), static_cast<std::uint32_t>(renderSize.width),
                      static_cast<std::uint32_t>(renderSize.height), scaling);
  gpu.frameIndex = gpu.swapChain->getCurrentBackBufferIndex();
  createBackBufferViews(gpu);
  createDepthBuffers(gpu);
  for (std::uint32_t i = 0; i < backBufferCount; ++i) {
    const HResult result = gpu.device->createCommandAllocator(softgpu::CommandListType::DIRECT,
                                                              gpu.commandAllocators[i]);
    // On a fresh context this leaves fence and fenceEvent empty, and shutdownGpu then returns at
    // once.
    if (!softgpu::succeeded(result)) {
      return result;
    }
    gpu.commandAllocators[i]->setName("commandAllocators[" + std::to_string(i) + "]");
  }
  const HResult fenceResult = gpu.device->createFence(0, softgpu::FenceFlags::NONE, gpu.fence);
  gpu.fence->setName("fence");
  gpu.fenceEvent = std::make_shared<softgpu::Event>();
  gpu.shaderCompiler = std::make_shared<softgpu::ShaderCompiler>();
  return fenceResult;
}

bool supportsRayTracing(const GpuContext& gpu) {
  softgpu::FeatureDataOptions5 options;
  gpu.device->checkFeatureSupport(options);
  return static_cast<std::uint32_t>(options.raytracingTier) >=
         static_cast<std::uint32_t>(softgpu::RaytracingTier::TIER_1_0);
}

// Direct3D 12 allows this only after the GPU has finished the lists recorded from the allocator,
// so wait before coming round to the same index.
HResult resetFrameAllocator(GpuContext& gpu) {
  return gpu.commandAllocators[gpu.frameIndex]->reset();
}

void executeCommandLists(GpuContext& gpu, std::span<softgpu::CommandList* const> lists) {
  gpu.commandQueue->executeCommandLists(lists);
  // Signalled after the lists, so reaching the value means they have finished.
  signalNextValue(gpu);
}

void executeSideBySide(GpuContext& gpu, std::span<softgpu::CommandList* const> lists,
                       std::span<const std::uint32_t> chains) {
  gpu.commandQueue->executeSideBySide(lists, chains);
  signalNextValue(gpu);
}

void waitForGpu(GpuContext& gpu) {
  // A fresh signal covers all earlier submissions, whichever index they were made under.
  signalNextValue(gpu);
  const std::uint64_t value = gpu.fenceValues[gpu.frameIndex];
  // If the event could not be registered, nothing would set it and the wait below might not end.
  if (!softgpu::succeeded(gpu.fence->setEventOnCompletion(value, gpu.fenceEvent))) {
    return;
  }
  gpu.fenceEvent->wait();
}

void presentFrame(GpuContext& gpu) {
  gpu.swapChain->present(1, 0);
  // Presenting moves the swap chain on, so the index must be read again before the next frame
  // picks its allocator and views.
  gpu.frameIndex = gpu.swapChain->getCurrentBackBufferIndex();
}

void shutdownGpu(GpuContext& gpu) {
  // Also true on a second call, because the first one drops the event at its end.
  if (!gpu.fence || !gpu.fenceEvent) {
    return;
  }
  gpu.flushValue = ++gpu.highestFenceValue;
  gpu.commandQueue->signal(*gpu.fence, gpu.flushValue);
  if (gpu.fence->completedValue() < gpu.flushValue) {
    gpu.fence->setEventOnCompletion(gpu.flushValue, gpu.fenceEvent);
    gpu.fenceEvent->wait(shutdownWaitMilliseconds);
  }
  gpu.fenceEvent.reset();
}

}  // namespace gpu
