#pragma once
// A direct command list: records commands between reset and close; the queue executes them
// in order when the list is submitted.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "softgpu/api/command_allocator.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/api/raytracing_desc.h"
#include "softgpu/api/resource_states.h"
#include "softgpu/commands/command.h"

namespace softgpu {

class CommandObserver;
class Resource;
class StateObject;

enum class ResourceBarrierFlags : std::uint32_t { NONE = 0 };
inline constexpr std::uint32_t RESOURCE_BARRIER_ALL_SUBRESOURCES = 0xFFFFFFFFu;

struct ResourceTransitionBarrier {
  Resource* resource = nullptr;
  std::uint32_t subresource = RESOURCE_BARRIER_ALL_SUBRESOURCES;
  ResourceStates stateBefore = ResourceStates::COMMON;
  ResourceStates stateAfter = ResourceStates::COMMON;
};

struct ResourceBarrier {
  ResourceBarrierFlags flags = ResourceBarrierFlags::NONE;
  ResourceTransitionBarrier transition;

  static ResourceBarrier makeTransition(Resource* resource, ResourceStates before,
                                        ResourceStates after) {
    return {ResourceBarrierFlags::NONE,
            {resource, RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after}};
  }
};

enum class ClearFlags : std::uint32_t { DEPTH = 1, STENCIL = 2 };

class CommandList {
 public:
  // Opens the list on the allocator, which must have no other list recording into it. The
  // list's commands execute under `settings` as they stand then (null: the defaults).
  CommandList(CommandListType type, CommandAllocator& allocator, PipelineState* initialState,
              std::shared_ptr<const DeviceSettings> settings = nullptr);
  ~CommandList();
  CommandList(const CommandList&) = delete;
  CommandList& operator=(const CommandList&) = delete;

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  bool isClosed() const { return closed_; }

  HResult reset(CommandAllocator& allocator, PipelineState* initialState);
  HResult close();

  void resourceBarrier(std::span<const ResourceBarrier> barriers);
  void setPipelineState(PipelineState* pipelineState);
  void setGraphicsRootSignature(RootSignature* rootSignature);
  void setDescriptorHeaps(std::span<DescriptorHeap* const> heaps);
  void setGraphicsRootConstantBufferView(std::uint32_t parameter, GpuVirtualAddress address);
  void setGraphicsRootShaderResourceView(std::uint32_t parameter, GpuVirtualAddress address);
  void setGraphicsRootDescriptorTable(std::uint32_t parameter, GpuDescriptorHandle table);
  void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count,
                                     const void* values, std::uint32_t firstValue);
  void rsSetViewports(std::span<const Viewport> viewports);
  void rsSetScissorRects(std::span<const Rect> rects);
  // Render-target and depth views are read from their descriptors when recorded.
  void omSetRenderTargets(std::uint32_t count, const CpuDescriptorHandle* renderTargets,
                          bool singleHandleToDescriptorRange,
                          const CpuDescriptorHandle* depthStencil);
  void clearRenderTargetView(CpuDescriptorHandle view, const float color[4],
                             std::span<const Rect> rects = {});
  void clearDepthStencilView(CpuDescriptorHandle view, ClearFlags flags, float depth,
                             std::uint8_t stencil, std::span<const Rect> rects = {});
  void iaSetPrimitiveTopology(PrimitiveTopology topology);
  void iaSetVertexBuffers(std::uint32_t startSlot, std::span<const VertexBufferView> views);
  void iaSetIndexBuffer(const IndexBufferView* view);
  void drawInstanced(std::uint32_t vertexCountPerInstance, std::uint32_t instanceCount,
                     std::uint32_t startVertex, std::uint32_t startInstance);
  void drawIndexedInstanced(std::uint32_t indexCountPerInstance, std::uint32_t instanceCount,
                            std::uint32_t startIndex, std::int32_t baseVertex,
                            std::uint32_t startInstance);

  // Ray tracing and copies (command_list_raytracing.cpp). Geometry descriptions of a build
  // are copied when recorded; the buffers they name are read when the list executes.
  void setComputeRootSignature(RootSignature* rootSignature);
  void setComputeRootDescriptorTable(std::uint32_t parameter, GpuDescriptorHandle table);
  void setComputeRootShaderResourceView(std::uint32_t parameter, GpuVirtualAddress address);
  void setComputeRootConstantBufferView(std::uint32_t parameter, GpuVirtualAddress address);
  void setPipelineState1(StateObject* stateObject);
  void buildRaytracingAccelerationStructure(const BuildRaytracingAccelerationStructureDesc& desc);
  void dispatchRays(const DispatchRaysDesc& desc);
  void copyResource(Resource* destination, Resource* source);

  // Called by an allocator destroyed while this list records into it.
  void forgetAllocator() { allocator_ = nullptr; }

  // Runs the recorded commands, reporting each to `observer` when not null; called by the
  // queue.
  void execute(CommandObserver* observer) const;
  // One line per command, for messages and dumps.
  std::string describe() const;

 private:
  bool recording(const char* call);
  void record(std::unique_ptr<Command> command);

  std::string name_ = "unnamed command list";
  CommandListType type_;
  CommandAllocator* allocator_ = nullptr;
  PipelineState* initialState_ = nullptr;
  std::shared_ptr<const DeviceSettings> settings_;
  bool closed_ = false;
  std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace softgpu
