#pragma once
// The state a command list builds up while its commands execute: pipeline, root signature
// and arguments, bound heaps, targets, viewport, scissor and input buffers.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "softgpu/api/descriptor_heap.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/api/pipeline_state_desc.h"
#include "softgpu/raster/raster_state.h"
#include "softgpu/shading/root_arguments.h"

namespace softgpu {

class DrawQueue;
class PipelineState;
class RootSignature;
class StateObject;

struct VertexBufferView {
  GpuVirtualAddress bufferLocation = 0;
  std::uint32_t sizeInBytes = 0;
  std::uint32_t strideInBytes = 0;
};

struct IndexBufferView {
  GpuVirtualAddress bufferLocation = 0;
  std::uint32_t sizeInBytes = 0;
  Format format = Format::UNKNOWN;
};

inline constexpr std::uint32_t maxVertexBuffers = 4;

struct ExecutionState {
  std::string listName;
  DeviceSettings settings;  // of the device that made the list, as they stand at execution
  PipelineState* pipeline = nullptr;
  RootSignature* graphicsRootSignature = nullptr;
  RootArguments graphicsRootArguments;
  RootSignature* computeRootSignature = nullptr;
  RootArguments computeRootArguments;
  StateObject* stateObject = nullptr;  // the ray-tracing pipeline (SetPipelineState1)
  std::array<DescriptorHeap*, 2> descriptorHeaps{};
  std::optional<RenderTargetView> renderTarget;
  std::optional<DepthStencilView> depthStencil;
  Viewport viewport;
  Rect scissor;
  PrimitiveTopology topology = PrimitiveTopology::UNDEFINED;
  std::array<VertexBufferView, maxVertexBuffers> vertexBuffers{};
  IndexBufferView indexBuffer;
  // Draws not yet rasterised (see Command); made by the first draw.
  std::shared_ptr<DrawQueue> queuedDraws;
};

}  // namespace softgpu
