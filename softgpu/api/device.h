#pragma once
// The device, its factory and adapter: creation of every object the show uses, with the
// meaning of the platform's operations of the same names.

#include <memory>
#include <string>

#include "softgpu/api/command_allocator.h"
#include "softgpu/api/command_list.h"
#include "softgpu/api/command_queue.h"
#include "softgpu/api/descriptor_heap.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/api/fence.h"
#include "softgpu/api/pipeline_state.h"
#include "softgpu/api/raytracing_desc.h"
#include "softgpu/api/resource.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/api/swap_chain.h"
#include "softgpu/raytracing/state_object.h"

namespace softgpu {

enum class FeatureLevel : std::uint32_t {
  LEVEL_11_0 = 0xb000,
  LEVEL_12_0 = 0xc000,
  LEVEL_12_1 = 0xc100
};

enum class AdapterFlags : std::uint32_t { NONE = 0, REMOTE = 1, SOFTWARE = 2 };

struct AdapterDesc1 {
  std::string description;
  std::uint64_t dedicatedVideoMemory = 0;
  std::uint64_t dedicatedSystemMemory = 0;
  std::uint64_t sharedSystemMemory = 0;
  AdapterFlags flags = AdapterFlags::NONE;
};

class Adapter {
 public:
  explicit Adapter(AdapterDesc1 desc) : desc_(std::move(desc)) {}
  const AdapterDesc1& getDesc1() const { return desc_; }

 private:
  AdapterDesc1 desc_;
};

struct FeatureDataOptions5 {
  bool srvOnlyTiledResourceTier3 = false;
  std::uint32_t renderPassesTier = 0;
  RaytracingTier raytracingTier = RaytracingTier::NOT_SUPPORTED;
};

struct CommandQueueDesc {
  CommandListType type = CommandListType::DIRECT;
  CommandQueuePriority priority = CommandQueuePriority::NORMAL;
  CommandQueueFlags flags = CommandQueueFlags::NONE;
  std::uint32_t nodeMask = 0;
};

enum class HeapFlags : std::uint32_t { NONE = 0 };
enum class FenceFlags : std::uint32_t { NONE = 0 };

class Device {
 public:
  HResult createCommandQueue(const CommandQueueDesc& desc, std::shared_ptr<CommandQueue>& queue);
  HResult createDescriptorHeap(const DescriptorHeapDesc& desc,
                               std::shared_ptr<DescriptorHeap>& heap);
  HResult createCommittedResource(const HeapProperties& heap, HeapFlags heapFlags,
                                  const ResourceDesc& desc, ResourceStates initialState,
                                  const ClearValue* optimizedClearValue,
                                  std::shared_ptr<Resource>& resource);
  HResult createCommandAllocator(CommandListType type,
                                 std::shared_ptr<CommandAllocator>& allocator);
  HResult createCommandList(std::uint32_t nodeMask, CommandListType type,
                            CommandAllocator& allocator, PipelineState* initialState,
                            std::shared_ptr<CommandList>& list);
  HResult createFence(std::uint64_t initialValue, FenceFlags flags, std::shared_ptr<Fence>& fence);
  HResult createRootSignature(const RootSignatureDesc& desc,
                              std::shared_ptr<RootSignature>& rootSignature);
  HResult createGraphicsPipelineState(const GraphicsPipelineStateDesc& desc,
                                      std::shared_ptr<PipelineState>& pipelineState);

  // Views are written into the descriptor the handle names.
  void createRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc,
                              CpuDescriptorHandle destination);
  void createDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc,
                              CpuDescriptorHandle destination);
  void createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                CpuDescriptorHandle destination);
  void createConstantBufferView(const ConstantBufferViewDesc* desc,
                                CpuDescriptorHandle destination);

  void createUnorderedAccessView(Resource* resource, Resource* counterResource,
                                 const UnorderedAccessViewDesc* desc,
                                 CpuDescriptorHandle destination);

  // The ray-tracing tier follows raytracingTierVariable; throws SettingError for a value it
  // does not accept.
  HResult checkFeatureSupport(FeatureDataOptions5& options) const;

  // Ray tracing (device_raytracing.cpp).
  void getRaytracingAccelerationStructurePrebuildInfo(
      const BuildRaytracingAccelerationStructureInputs& inputs,
      RaytracingAccelerationStructurePrebuildInfo& info) const;
  HResult createStateObject(const StateObjectDesc& desc, std::shared_ptr<StateObject>& stateObject);

  // The settings the device's command lists execute under, lists made before a change
  // included. Change them only while none of those lists runs.
  const DeviceSettings& settings() const { return *settings_; }
  void setSettings(const DeviceSettings& settings) { *settings_ = settings; }

 private:
  std::shared_ptr<DeviceSettings> settings_ = std::make_shared<DeviceSettings>();
};

// Gives a device other settings for as long as it lives, then puts the earlier ones back.
class ScopedDeviceSettings {
 public:
  ScopedDeviceSettings(Device& device, const DeviceSettings& settings)
      : device_(device), saved_(device.settings()) {
    device.setSettings(settings);
  }
  ~ScopedDeviceSettings() { device_.setSettings(saved_); }
  ScopedDeviceSettings(const ScopedDeviceSettings&) = delete;
  ScopedDeviceSettings& operator=(const ScopedDeviceSettings&) = delete;

 private:
  Device& device_;
  DeviceSettings saved_;
};

class Factory {
 public:
  // The adapters in order; DXGI_ERROR_NOT_FOUND past the last one.
  HResult enumAdapters1(std::uint32_t index, std::shared_ptr<Adapter>& adapter) const;
  HResult checkPresentAllowTearing(bool& allowTearing) const;
  HResult createSwapChainForSurface(CommandQueue& queue, std::shared_ptr<Surface> surface,
                                    const SwapChainDesc1& desc,
                                    std::shared_ptr<SwapChain>& swapChain) const;
};

HResult createFactory(std::shared_ptr<Factory>& factory);

// Makes a device on the adapter (null: the default adapter). With a null output it only
// tests whether the adapter supports the feature level.
HResult createDevice(const Adapter* adapter, FeatureLevel minimumFeatureLevel,
                     std::shared_ptr<Device>* device);

}  // namespace softgpu
