/*
 * Records graphics calls as command objects and replays them in order against a fresh
 * ExecutionState. Each recording method checks that the list is open, captures its arguments and
 * appends a command made of two callables, one that acts on the state and one that describes it.
 * Handles and heaps are checked while recording; resource states and root arguments are checked
 * while executing, when earlier commands have taken effect. Pipeline states, root signatures,
 * heaps and resources are captured by pointer, so they must outlive the execution. Consecutive
 * draws may stay queued until a command comes up that needs them finished.
 */
#include "softgpu/api/command_list.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <variant>

#include "softgpu/api/pipeline_state.h"
#include "softgpu/api/resource.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/commands/command_observer.h"
#include "softgpu/commands/draw.h"
#include "softgpu/raster/output_merger.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// Lets descriptions and reports name a barrier or view that has no resource.
std::string nameOf(const Resource* resource) {
  return resource != nullptr ? resource->name() : std::string("null resource");
}

// Compares the before-state at execution, since commands or lists that ran earlier may have
// changed it. A mismatch is reported but the after-state is still set, so the commands that follow
// see the state the list asked for.
void executeBarrier(const ResourceBarrier& barrier, const std::string& listName) {
  Resource* resource = barrier.transition.resource;
  if (resource == nullptr) {
    reportValidationError("ResourceBarrier", listName, "the transition names no resource");
    return;
  }
  if (resource->state() != barrier.transition.stateBefore) {
    reportValidationError("ResourceBarrier", resource->name(),
                          "before-state " + stateName(barrier.transition.stateBefore) +
                              " is not the resource's state " + stateName(resource->state()) +
                              " (command list '" + listName + "')");
  }
  resource->setState(barrier.transition.stateAfter);
}

// A list sees at most one shader-visible CBV_SRV_UAV heap and one shader-visible sampler heap
// at a time. Reports the first heap that cannot be set, and returns false.
bool shaderHeapsUsable(std::span<DescriptorHeap* const> heaps, const std::string& listName) {
  // Always returns false, so each check below can report and leave in one statement.
  const auto fail = [&listName](std::string_view object, const std::string& problem) {
    reportValidationError("SetDescriptorHeaps", object,
                          problem + " (command list '" + listName + "')");
    return false;
  };
  // Tested first, because the duplicate check below compares with entry 0 only and that is enough
  // for two heaps at most.
  if (heaps.size() > 2) {
    return fail(listName, std::to_string(heaps.size()) +
                              " heaps given; at most one CBV_SRV_UAV and one SAMPLER heap");
  }
  for (std::size_t i = 0; i < heaps.size(); ++i) {
    const DescriptorHeap* heap = heaps[i];
    if (heap == nullptr) {
      return fail(listName, "heap " + std::to_string(i) + " is null");
    }
    const DescriptorHeapType type = heap->desc().type;
    if (type != DescriptorHeapType::CBV_SRV_UAV && type != DescriptorHeapType::SAMPLER) {
      return fail(heap->name(),
                  "a heap of type " + std::string(heapTypeName(type)) + " cannot be a shader heap");
    }
    if (!heap->shaderVisible()) {
      return fail(heap->name(), "the heap is not shader visible");
    }
    // Entry 0 passed the null test in the previous round. A CBV_SRV_UAV heap with a SAMPLER heap
    // passes in either order; two SAMPLER heaps are reported under the second one's name.
    if (i > 0 && heaps[0]->desc().type == type) {
      return fail(heap->name(),
                  "a second heap of type " + std::string(heapTypeName(type)) + " in one call");
    }
  }
  return true;
}

// Gives null in three cases: the handle has no heap, the heap has no descriptor at that index, or
// the descriptor holds another kind of view. The pointer leads into the heap's own descriptor, so
// callers copy the view at once instead of keeping the pointer.
template <class View>
const View* viewAt(CpuDescriptorHandle handle) {
  if (handle.heap == nullptr) {
    return nullptr;
  }
  const Descriptor* descriptor = handle.heap->descriptor(handle.index);
  return descriptor != nullptr ? std::get_if<View>(descriptor) : nullptr;
}

}  // namespace

// Registers with the allocator straight away. Unlike reset, a constructor has no result to return
// and does not ask checkIdle, so the allocator must already be idle. Missing settings are replaced
// by default ones, which lets execute read settings_ without a null test.
CommandList::CommandList(CommandListType type, CommandAllocator& allocator,
                         PipelineState* initialState,
                         std::shared_ptr<const DeviceSettings> settings)
    : type_(type),
      allocator_(&allocator),
      initialState_(initialState),
      settings_(settings ? std::move(settings) : std::make_shared<const DeviceSettings>()) {
  allocator_->beginRecording(*this);
}

// A list released while it records stops recording, which frees its allocator.
CommandList::~CommandList() {
  // A closed list has already released its allocator, and another list may be recording there by
  // now; ending the recording again would wipe that list's claim.
  if (!closed_ && allocator_ != nullptr) {
    allocator_->endRecording();
  }
}

// Both checks come before any member changes, so a refused reset leaves the list closed with its
// old commands intact. On success the list is open again and empty, and initialState becomes the
// pipeline its next execution starts with.
HResult CommandList::reset(CommandAllocator& allocator, PipelineState* initialState) {
  if (!closed_) {
    reportValidationError("CommandList::Reset", name_, "the list is still open");
    return E_FAIL;
  }
  // The list itself is closed here, so an allocator that is not idle belongs to another open list.
  if (!allocator.checkIdle("CommandList::Reset")) {
    return E_INVALIDARG;
  }
  closed_ = false;
  allocator_ = &allocator;
  allocator_->beginRecording(*this);
  initialState_ = initialState;
  // Commands are dropped here and not in close or execute, so a closed list can be executed
  // several times.
  commands_.clear();
  return S_OK;
}

// Ends the recording and frees the allocator for another list. The commands stay in this list, so
// that reuse does not disturb them.
HResult CommandList::close() {
  if (closed_) {
    reportValidationError("CommandList::Close", name_, "the list is already closed");
    return E_FAIL;
  }
  closed_ = true;
  if (allocator_ != nullptr) {
    allocator_->endRecording();
  }
  return S_OK;
}

// The guard at the start of every recording method. On a closed list it reports the named call,
// and the method then returns without appending anything.
bool CommandList::recording(const char* call) {
  if (closed_) {
    reportValidationError(call, name_, "the command list is closed");
    return false;
  }
  return true;
}

// The list takes ownership, and the position in commands_ is the execution order.
void CommandList::record(std::unique_ptr<Command> command) {
  commands_.push_back(std::move(command));
}

// Runs one command and, if asked, completes the draws queued up to and including it.
void executeCommand(const Command& command, ExecutionState& state, bool finishDraws) {
  command.execute(state);
  if (finishDraws) {
    finishQueuedDraws(state);
  }
}

// Starts from a new state holding only the list's name, settings and initial pipeline, so bindings
// never carry over from one list, or one run, to the next. The list itself is not changed.
void CommandList::execute(CommandObserver* observer) const {
  ExecutionState state;
  state.listName = name_;
  state.settings = *settings_;
  state.pipeline = initialState_;
  std::optional<ObservedRun> observed;
  if (observer != nullptr) {
    observed.emplace(*observer);
  }
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    // Looks one command ahead: queued draws are finished after this command if it is the last one
    // or if the next cannot leave them queued. For draw, viewport, draw, barrier the flags are
    // false, false, true, true, so both draws are done before the barrier changes a resource's
    // state.
    const bool finishDraws = i + 1 == commands_.size() || !commands_[i + 1]->leavesDrawsQueued();
    if (observed) {
      observed->execute(*commands_[i], state, finishDraws);
    } else {
      executeCommand(*commands_[i], state, finishDraws);
    }
  }
  // Tells the observed run that the last command is through.
  if (observed) {
    observed->finish();
  }
}

// Calls only the describing half of each command, so it can be used without executing the list.
// Every command gives one line, numbered from 0.
std::string CommandList::describe() const {
  std::ostringstream text;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    text << i << ": " << commands_[i]->description() << '\n';
  }
  return text.str();
}

void CommandList::resourceBarrier(std::span<const ResourceBarrier> barriers) {
  if (!recording("ResourceBarrier")) {
    return;
  }
  // Each barrier becomes a command of its own, holding a copy of the barrier, so the caller's
  // array need not outlive the call and describe shows the transitions one by one. An empty span
  // records nothing.
  for (const ResourceBarrier& barrier : barriers) {
    record(
        makeCommand([barrier](ExecutionState& state) { executeBarrier(barrier, state.listName); },
                    [barrier] {
                      return "ResourceBarrier(" + nameOf(barrier.transition.resource) + ", " +
                             stateName(barrier.transition.stateBefore) + " -> " +
                             stateName(barrier.transition.stateAfter) + ")";
                    }));
  }
}

// A null pipeline is recorded like any other and replaces the current one on execution.
void CommandList::setPipelineState(PipelineState* pipelineState) {
  if (!recording("SetPipelineState")) {
    return;
  }
  record(makeQueueingCommand(
      [pipelineState](ExecutionState& state) { state.pipeline = pipelineState; },
      [pipelineState] {
        return "SetPipelineState(" + (pipelineState ? pipelineState->name() : std::string("null")) +
               ")";
      }));
}

void CommandList::setGraphicsRootSignature(RootSignature* rootSignature) {
  if (!recording("SetGraphicsRootSignature")) {
    return;
  }
  // Not a queueing command: draws queued so far are finished before the root arguments can be
  // cleared.
  record(makeCommand(
      [rootSignature](ExecutionState& state) {
        // Compares the objects' addresses. Setting the same signature again keeps all arguments,
        // while a different object with equal contents still clears them.
        if (state.graphicsRootSignature != rootSignature) {
          state.graphicsRootArguments = {};  // arguments do not survive a signature change
        }
        state.graphicsRootSignature = rootSignature;
      },
      [rootSignature] {
        return "SetGraphicsRootSignature(" +
               (rootSignature ? rootSignature->name() : std::string("null")) + ")";
      }));
}

void CommandList::setDescriptorHeaps(std::span<DescriptorHeap* const> heaps) {
  if (!recording("SetDescriptorHeaps")) {
    return;
  }
  // Checked while recording: a refused call appends nothing, so the heaps set before it stay in
  // force.
  if (!shaderHeapsUsable(heaps, name_)) {
    return;
  }
  // Heaps are stored in the order given, not by type, and unused entries are null. One call
  // replaces both entries: passing a single heap unbinds the other, and passing none unbinds both.
  std::array<DescriptorHeap*, 2> bound{};
  for (std::size_t i = 0; i < heaps.size() && i < bound.size(); ++i) {
    bound[i] = heaps[i];
  }
  record(makeQueueingCommand([bound](ExecutionState& state) { state.descriptorHeaps = bound; },
                             [bound] {
                               return "SetDescriptorHeaps(" +
                                      (bound[0] ? bound[0]->name() : std::string("none")) + ")";
                             }));
}

void CommandList::setGraphicsRootConstantBufferView(std::uint32_t parameter,
                                                    GpuVirtualAddress address) {
  if (!recording("SetGraphicsRootConstantBufferView")) {
    return;
  }
  record(makeQueueingCommand(
      [parameter, address](ExecutionState& state) {
        // The signature in force is known only during execution, so the parameter is checked
        // there. If the check fails, the argument keeps its earlier value.
        if (checkRootArgument(state.graphicsRootSignature, parameter, RootParameterType::CBV,
                              "SetGraphicsRootConstantBufferView", state.listName)) {
          state.graphicsRootArguments.descriptorAddresses[parameter] = address;
        }
      },
      [parameter, address] {
        return "SetGraphicsRootConstantBufferView(" + std::to_string(parameter) + ", " +
               std::to_string(address) + ")";
      }));
}

void CommandList::setGraphicsRootShaderResourceView(std::uint32_t parameter,
                                                    GpuVirtualAddress address) {
  if (!recording("SetGraphicsRootShaderResourceView")) {
    return;
  }
  record(makeQueueingCommand(
      [parameter, address](ExecutionState& state) {
        // Constant-buffer and shader-resource addresses share one array indexed by parameter. The
        // expected type passed here keeps an SRV address out of a parameter declared as something
        // else.
        if (checkRootArgument(state.graphicsRootSignature, parameter, RootParameterType::SRV,
                              "SetGraphicsRootShaderResourceView", state.listName)) {
          state.graphicsRootArguments.descriptorAddresses[parameter] = address;
        }
      },
      [parameter, address] {
        return "SetGraphicsRootShaderResourceView(" + std::to_string(parameter) + ", " +
               std::to_string(address) + ")";
      }));
}

void CommandList::setGraphicsRootDescriptorTable(std::uint32_t parameter,
                                                 GpuDescriptorHandle table) {
  if (!recording("SetGraphicsRootDescriptorTable")) {
    return;
  }
  record(makeQueueingCommand(
      [parameter, table](ExecutionState& state) {
        // Runs before the table is stored, so a refused parameter leaves the existing tables as
        // they are.
        if (!checkRootArgument(state.graphicsRootSignature, parameter,
                               RootParameterType::DESCRIPTOR_TABLE,
                               "SetGraphicsRootDescriptorTable", state.listName)) {
          return;
        }
        // The heap may be in either entry, since their order follows the SetDescriptorHeaps call.
        // A heap that is not bound is reported, yet the table is stored all the same; a table
        // without a heap is stored with no report.
        if (table.heap != nullptr && table.heap != state.descriptorHeaps[0] &&
            table.heap != state.descriptorHeaps[1]) {
          reportValidationError("SetGraphicsRootDescriptorTable", table.heap->name(),
                                "the table's heap is not set with SetDescriptorHeaps");
        }
        state.graphicsRootArguments.tables[parameter] = table;
      },
      [parameter, table] {
        return "SetGraphicsRootDescriptorTable(" + std::to_string(parameter) + ", " +
               (table.heap ? table.heap->name() : std::string("null")) + "[" +
               std::to_string(table.index) + "])";
      }));
}

void CommandList::setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count,
                                                const void* values, std::uint32_t firstValue) {
  if (!recording("SetGraphicsRoot32BitConstants")) {
    return;
  }
  // The values are copied now because the caller's memory may be gone when the list executes. The
  // pointer must lead to at least count 32-bit values.
  std::vector<std::uint32_t> copied(count);
  std::memcpy(copied.data(), values, count * sizeof(std::uint32_t));
  // Like a signature change, this lets queued draws finish before the constants are altered.
  record(makeCommand(
      [parameter, copied, firstValue](ExecutionState& state) {
        if (!checkRootArgument(state.graphicsRootSignature, parameter,
                               RootParameterType::CONSTANTS_32BIT, "SetGraphicsRoot32BitConstants",
                               state.listName)) {
          return;
        }
        auto& constants = state.graphicsRootArguments.constants[parameter];
        // The array only grows, so a call can update part of it. Two values at firstValue 4 make
        // it six long, with entries 0 to 3 zero if they were not set before; one more value at
        // firstValue 0 then changes entry 0 alone.
        if (constants.size() < firstValue + copied.size()) {
          constants.resize(firstValue + copied.size());
        }
        std::copy(copied.begin(), copied.end(), constants.begin() + firstValue);
      },
      [parameter, count] {
        return "SetGraphicsRoot32BitConstants(" + std::to_string(parameter) + ", " +
               std::to_string(count) + " values)";
      }));
}

void CommandList::rsSetViewports(std::span<const Viewport> viewports) {
  if (!recording("RSSetViewports") || viewports.empty()) {
    return;
  }
  // Only the first viewport is kept. An empty span has already returned above, which leaves the
  // earlier viewport in force and makes front() valid.
  const Viewport viewport = viewports.front();
  record(makeQueueingCommand([viewport](ExecutionState& state) { state.viewport = viewport; },
                             [viewport] {
                               return "RSSetViewports(" + std::to_string(viewport.width) + " x " +
                                      std::to_string(viewport.height) + ", depth " +
                                      std::to_string(viewport.minDepth) + " to " +
                                      std::to_string(viewport.maxDepth) + ")";
                             }));
}

void CommandList::rsSetScissorRects(std::span<const Rect> rects) {
  if (!recording("RSSetScissorRects") || rects.empty()) {
    return;
  }
  // As with viewports, the first rectangle alone counts and an empty span changes nothing.
  const Rect rect = rects.front();
  record(makeQueueingCommand([rect](ExecutionState& state) { state.scissor = rect; },
                             [rect] {
                               return "RSSetScissorRects(" + std::to_string(rect.left) + ", " +
                                      std::to_string(rect.top) + ", " + std::to_string(rect.right) +
                                      ", " + std::to_string(rect.bottom) + ")";
                             }));
}

// Resolves the handles to views while recording and captures copies, so a descriptor can be
// overwritten before the list executes. Of the render targets only the first is used. Both
// bindings are replaced together: a null depthStencil unbinds the depth buffer.
void CommandList::omSetRenderTargets(std::uint32_t count, const CpuDescriptorHandle* renderTargets,
                                     bool /*singleHandleToDescriptorRange*/,
                                     const CpuDescriptorHandle* depthStencil) {
  if (!recording("OMSetRenderTargets")) {
    return;
  }
  std::optional<RenderTargetView> target;
  std::optional<DepthStencilView> depth;
  if (count > 0 && renderTargets != nullptr) {
    if (const auto* view = viewAt<RenderTargetView>(renderTargets[0])) {
      target = *view;
    } else {
      // Only reported: the command is still recorded, with no render target, so execution does not
      // go on drawing to the previous one.
      reportValidationError("OMSetRenderTargets", name_,
                            "the render-target handle holds no render-target view");
    }
  }
  if (depthStencil != nullptr) {
    if (const auto* view = viewAt<DepthStencilView>(*depthStencil)) {
      depth = *view;
    } else {
      reportValidationError("OMSetRenderTargets", name_,
                            "the depth-stencil handle holds no depth-stencil view");
    }
  }
  record(makeQueueingCommand(
      [target, depth](ExecutionState& state) {
        state.renderTarget = target;
        state.depthStencil = depth;
      },
      [target, depth] {
        return "OMSetRenderTargets(" + (target ? nameOf(target->resource) : "none") + ", " +
               (depth ? nameOf(depth->resource) : "none") + ")";
      }));
}

void CommandList::clearRenderTargetView(CpuDescriptorHandle handle, const float color[4],
                                        std::span<const Rect> rects) {
  if (!recording("ClearRenderTargetView")) {
    return;
  }
  // Unlike OMSetRenderTargets, a handle without a fitting view drops the whole call, since there
  // would be nothing to clear.
  const auto* found = viewAt<RenderTargetView>(handle);
  if (found == nullptr) {
    reportValidationError("ClearRenderTargetView", name_, "the handle holds no render-target view");
    return;
  }
  const RenderTargetView view = *found;
  // Colour and rectangles are copied, as both belong to the caller and may change before
  // execution.
  const std::array<float, 4> value{color[0], color[1], color[2], color[3]};
  const std::vector<Rect> regions(rects.begin(), rects.end());
  record(makeQueueingCommand(
      [view, value, regions](ExecutionState& state) {
        // Tested during execution, because barriers recorded earlier in the list decide the state.
        // In the wrong state the clear is reported and skipped.
        if (view.resource->state() != ResourceStates::RENDER_TARGET) {
          // Completes the draws recorded ahead of this clear first, so the report keeps its place
          // in command order.
          finishQueuedDraws(state);
          reportValidationError("ClearRenderTargetView", view.resource->name(),
                                "the target is in state " + stateName(view.resource->state()) +
                                    ", not RENDER_TARGET (command list '" + state.listName + "')");
          return;
        }
        // The clear goes through the same execution state as the draws, which lets it keep its
        // order among those still queued.
        executeClear(state, colourFill(*view.resource, value.data()), regions);
      },
      [view, value] {
        return "ClearRenderTargetView(" + nameOf(view.resource) + ", (" + std::to_string(value[0]) +
               ", " + std::to_string(value[1]) + ", " + std::to_string(value[2]) + ", " +
               std::to_string(value[3]) + "))";
      }));
}

void CommandList::clearDepthStencilView(CpuDescriptorHandle handle, ClearFlags flags, float depth,
                                        std::uint8_t /*stencil*/, std::span<const Rect> rects) {
  if (!recording("ClearDepthStencilView")) {
    return;
  }
  const auto* found = viewAt<DepthStencilView>(handle);
  if (found == nullptr) {
    reportValidationError("ClearDepthStencilView", name_, "the handle holds no depth-stencil view");
    return;
  }
  const DepthStencilView view = *found;
  const std::vector<Rect> regions(rects.begin(), rects.end());
  // Bit 0 of the flags selects depth. Without it the command is still recorded and its resource
  // state checked, but nothing is written; the stencil value is ignored.
  const bool clearsDepth = (static_cast<std::uint32_t>(flags) & 1u) != 0;
  record(makeQueueingCommand(
      [view, depth, regions, clearsDepth](ExecutionState& state) {
        // The same order as in the colour clear: finish earlier draws, report, and leave the
        // buffer untouched.
        if (view.resource->state() != ResourceStates::DEPTH_WRITE) {
          finishQueuedDraws(state);
          reportValidationError("ClearDepthStencilView", view.resource->name(),
                                "the depth buffer is in state " +
                                    stateName(view.resource->state()) +
                                    ", not DEPTH_WRITE (command list '" + state.listName + "')");
          return;
        }
        if (clearsDepth) {
          executeClear(state, depthFill(*view.resource, depth), regions);
        }
      },
      [view, depth] {
        return "ClearDepthStencilView(" + nameOf(view.resource) + ", " + std::to_string(depth) +
               ")";
      }));
}

void CommandList::iaSetPrimitiveTopology(PrimitiveTopology topology) {
  if (!recording("IASetPrimitiveTopology")) {
    return;
  }
  record(makeQueueingCommand([topology](ExecutionState& state) { state.topology = topology; },
                             [topology] {
                               return "IASetPrimitiveTopology(" +
                                      std::to_string(static_cast<int>(topology)) + ")";
                             }));
}

void CommandList::iaSetVertexBuffers(std::uint32_t startSlot,
                                     std::span<const VertexBufferView> views) {
  if (!recording("IASetVertexBuffers")) {
    return;
  }
  // Records one command per view, so slots outside the given range keep their buffers. Views that
  // would land at maxVertexBuffers or beyond are left out: starting at the last slot with two
  // views records just the first.
  for (std::size_t i = 0; i < views.size() && startSlot + i < maxVertexBuffers; ++i) {
    const std::size_t slot = startSlot + i;
    const VertexBufferView view = views[i];
    record(makeQueueingCommand(
        [slot, view](ExecutionState& state) { state.vertexBuffers[slot] = view; },
        [slot, view] {
          return "IASetVertexBuffers(" + std::to_string(slot) + ", " +
                 std::to_string(view.sizeInBytes) + " bytes, stride " +
                 std::to_string(view.strideInBytes) + ")";
        }));
  }
}

void CommandList::iaSetIndexBuffer(const IndexBufferView* view) {
  if (!recording("IASetIndexBuffer")) {
    return;
  }
  // Copies the view, as the pointer is valid only during the call. Null becomes a default view
  // that replaces the earlier index buffer.
  const IndexBufferView copy = view != nullptr ? *view : IndexBufferView{};
  record(makeQueueingCommand(
      [copy](ExecutionState& state) { state.indexBuffer = copy; },
      [copy] { return "IASetIndexBuffer(" + std::to_string(copy.sizeInBytes) + " bytes)"; }));
}

void CommandList::drawInstanced(std::uint32_t vertexCount, std::uint32_t instanceCount,
                                std::uint32_t startVertex, std::uint32_t /*startInstance*/) {
  if (!recording("DrawInstanced")) {
    return;
  }
  // The leading false marks a draw without indices, and the closing 0 is its base vertex. The
  // start instance is not passed on.
  const DrawArguments draw{false, vertexCount, instanceCount, startVertex, 0};
  // Only the counts are captured; pipeline, buffers, targets and root arguments come from whatever
  // the preceding commands left in the state.
  record(makeQueueingCommand([draw](ExecutionState& state) { executeDraw(state, draw); },
                             [draw] {
                               return "DrawInstanced(" + std::to_string(draw.count) +
                                      " vertices, " + std::to_string(draw.instanceCount) +
                                      " instances)";
                             }));
}

void CommandList::drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount,
                                       std::uint32_t startIndex, std::int32_t baseVertex,
                                       std::uint32_t /*startInstance*/) {
  if (!recording("DrawIndexedInstanced")) {
    return;
  }
  // The leading true makes the draw read the bound index buffer, with startIndex in the place
  // where DrawInstanced puts its first vertex. The base vertex is signed, so it may be negative.
  const DrawArguments draw{true, indexCount, instanceCount, startIndex, baseVertex};
  record(makeQueueingCommand([draw](ExecutionState& state) { executeDraw(state, draw); },
                             [draw] {
                               return "DrawIndexedInstanced(" + std::to_string(draw.count) +
                                      " indices, " + std::to_string(draw.instanceCount) +
                                      " instances)";
                             }));
}

}  // namespace softgpu
