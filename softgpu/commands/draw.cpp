/*
 * Turns a recorded draw into a QueuedDraw and decides when waiting work must reach the targets.
 * executeDraw checks the state, resolves the vertex view, binds the resources and assembles the
 * corners before it touches the queue, so a draw that fails a check leaves the queue as it was.
 * The queue lives in the execution state and is shared with clears: under the fast rasterizer a
 * whole clear of a bound target waits there too, while other clears finish the queue and then fill
 * directly. The two finish functions let callers force the waiting work.
 */
#include "softgpu/commands/draw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "softgpu/api/pipeline_state.h"
#include "softgpu/api/resource.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/commands/draw_queue.h"
#include "softgpu/memory/address_space.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu/shading/shader_resources.h"
#include "softgpu/validation/descriptor_table_check.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

const char* callName(const DrawArguments& draw) {
  return draw.indexed ? "DrawIndexedInstanced" : "DrawInstanced";
}

// The bytes of a buffer view; empty after a report when the view does not lie inside a live
// buffer. The report names the view "`what` of '`listName`'", a name built only then: a text
// checks two views per glyph.
std::span<const std::byte> resolveView(GpuVirtualAddress address, std::uint32_t size,
                                       const char* call, const char* what,
                                       const std::string& listName) {
  const ResolvedAddress resolved = resolveAddress(address);
  if (resolved.resource == nullptr) {
    reportValidationError(call, std::string(what) + " of '" + listName + "'",
                          "address " + std::to_string(address) + " resolves to no live buffer");
    return {};
  }
  const auto memory = resolved.resource->memory();
  // The offset counts from the start of the buffer, so a view may begin inside it: offset 256 with
  // size 1024 needs a buffer of at least 1280 bytes.
  if (resolved.offset + size > memory.size()) {
    reportValidationError(
        call, resolved.resource->name(),
        "the view of " + std::to_string(size) + " bytes reaches past the end of the buffer");
    return {};
  }
  return memory.subspan(resolved.offset, size);
}

// A target that is not set passes, so a draw may have a colour target, a depth buffer, both or
// neither. The resource states are read as the command executes, after the commands before it have
// run.
bool checkTargets(const ExecutionState& state, const char* call) {
  if (state.renderTarget &&
      state.renderTarget->resource->state() != ResourceStates::RENDER_TARGET) {
    reportValidationError(call, state.renderTarget->resource->name(),
                          "draw into a target in state " +
                              stateName(state.renderTarget->resource->state()) +
                              ", not RENDER_TARGET (command list '" + state.listName + "')");
    return false;
  }
  if (state.depthStencil && state.depthStencil->resource->state() != ResourceStates::DEPTH_WRITE) {
    reportValidationError(call, state.depthStencil->resource->name(),
                          "draw with a depth buffer in state " +
                              stateName(state.depthStencil->resource->state()) +
                              ", not DEPTH_WRITE (command list '" + state.listName + "')");
    return false;
  }
  return true;
}

bool checkPipeline(const ExecutionState& state, const char* call) {
  if (state.pipeline == nullptr) {
    reportValidationError(call, state.listName, "no pipeline state is set");
    return false;
  }
  // Compared by pointer: a different root signature object with an equal description does not
  // count as the pipeline's. The null test on the pipeline must stay ahead of this, since the
  // pipeline is dereferenced here.
  if (state.graphicsRootSignature == nullptr ||
      state.graphicsRootSignature != state.pipeline->desc().rootSignature.get()) {
    reportValidationError(call, state.pipeline->name(),
                          "the graphics root signature set is not the pipeline's");
    return false;
  }
  if (state.topology != PrimitiveTopology::TRIANGLELIST) {
    reportValidationError(call, state.listName, "the primitive topology is not TRIANGLELIST");
    return false;
  }
  return true;
}

// The vertex number of each corner of the draw's triangles into draw.corners, with the range
// of vertices they span (draw.firstVertex, draw.vertexCount: every vertex from the lowest to the
// highest corner is shaded); false after a report when an index points outside the vertex
// buffer. One pass over the indices copies them and finds the range (a text draws thousands of
// corners per glyph, serially as each draw executes); the corners stay vertex numbers, which
// the rasterizer's fast form shades block by block (QueuedDraw::rebasedCorners gives them
// counted from firstVertex).
bool assembleIndices(const ExecutionState& state, const DrawArguments& draw,
                     std::uint32_t vertexCount, QueuedDraw& queued) {
  std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>>& corners = queued.corners;
  corners.resize(draw.count);
  // Starting values for a running minimum and maximum. They make a valid range only after at least
  // one corner, which holds because executeDraw turns away a count of 0.
  std::uint32_t lowest = ~std::uint32_t{0};
  std::uint32_t highest = 0;
  if (!draw.indexed) {
    const std::uint32_t count = draw.count;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t corner = draw.start + i;
      corners[i] = corner;
      lowest = std::min(lowest, corner);
      highest = std::max(highest, corner);
    }
  } else {
    const IndexBufferView& view = state.indexBuffer;
    if (view.format != Format::R32_UINT) {
      reportValidationError(callName(draw), state.listName, "the index buffer is not R32_UINT");
      return false;
    }
    const auto bytes = resolveView(view.bufferLocation, view.sizeInBytes, callName(draw),
                                   "index buffer", state.listName);
    // The 64-bit sum keeps start + count from wrapping before the comparison. A start of 6 and a
    // count of 3 need (6 + 3) * 4 = 36 bytes. An empty view fails here too.
    if (bytes.empty() || (std::uint64_t{draw.start} + draw.count) * 4 > bytes.size()) {
      reportValidationError(callName(draw), state.listName,
                            "the draw reads indices past the end of the index buffer");
      return false;
    }
    // Separate reductions over locals and unaliased pointers, which the compiler vectorises.
    const std::byte* __restrict indices = bytes.data() + std::size_t{draw.start} * 4;
    // A negative base works by wrapping: index 10 with base -4 gives 10 + 0xFFFFFFFC = 6. A corner
    // that would fall below zero, such as index 2 with that base, becomes 0xFFFFFFFE and is caught
    // by the range check below.
    const auto base = static_cast<std::uint32_t>(draw.baseVertex);  // adds modulo 2^32
    std::uint32_t* __restrict out = corners.data();
    const std::size_t count = draw.count;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t index;
      // memcpy reads the index whatever the alignment of the view's address.
      std::memcpy(&index, indices + i * 4, 4);
      const std::uint32_t corner = index + base;
      out[i] = corner;
      lowest = std::min(lowest, corner);
      highest = std::max(highest, corner);
    }
  }
  // Corners are unsigned, so testing the highest covers them all. The search runs only on failure
  // and names the first offending corner in draw order, which need not be the highest.
  if (highest >= vertexCount) {
    const std::uint32_t outside = *std::find_if(corners.begin(), corners.end(),
                                                [&](std::uint32_t c) { return c >= vertexCount; });
    reportValidationError(callName(draw), state.listName,
                          "vertex " + std::to_string(outside) + " lies outside the " +
                              std::to_string(vertexCount) + " vertices of the vertex buffer");
    return false;
  }
  // Whole triangles only; the range counts every corner, as the vertices shaded for them.
  corners.resize(corners.size() - corners.size() % 3);
  // Corners 5, 3, 9 give firstVertex 3 and vertexCount 7, so the unused vertices 4, 6, 7 and 8 are
  // counted too.
  queued.firstVertex = lowest;
  queued.vertexCount = std::size_t{highest} - lowest + 1;
  return true;
}

DrawQueue& queueOf(ExecutionState& state) {
  if (!state.queuedDraws) {
    state.queuedDraws = std::make_shared<DrawQueue>();
  }
  return *state.queuedDraws;
}

}  // namespace

void executeDraw(ExecutionState& state, const DrawArguments& draw) {
  const char* call = callName(draw);
  // The count is tested last, so an empty draw still reports a bad pipeline or target state.
  if (!checkPipeline(state, call) || !checkTargets(state, call) || draw.count == 0) {
    return;
  }
  if (!tablesOnCurrentHeaps(state, *state.graphicsRootSignature, state.graphicsRootArguments,
                            state.pipeline->program().registers, call)) {
    return;
  }
  const VertexBufferView& view = state.vertexBuffers[0];
  const auto vertexBytes =
      resolveView(view.bufferLocation, view.sizeInBytes, call, "vertex buffer", state.listName);
  // An empty span stops the draw only when the view claimed a size, since a zero-size view is
  // empty even when its address resolves.
  if (vertexBytes.empty() && view.sizeInBytes != 0) {
    return;
  }
  auto queued = std::make_unique<QueuedDraw>();
  // Held on the heap by the queued draw, because raster.resources below keeps a plain pointer to
  // it; moving the draw into the queue does not change that address.
  queued->resources = std::make_unique<ShaderResources>();
  if (!queued->resources->bind(*state.graphicsRootSignature, state.graphicsRootArguments,
                               state.pipeline->program().registers, call)) {
    return;
  }
  for (const VertexAttributeFetch& fetch : state.pipeline->fetches()) {
    // Tests the end of the element, not its start: a 12-byte format at offset 24 needs a stride of
    // at least 36.
    if (fetch.byteOffset + bytesPerElement(fetch.format) > view.strideInBytes) {
      reportValidationError(call, state.pipeline->name(),
                            "an input element reaches past the vertex stride of " +
                                std::to_string(view.strideInBytes) + " bytes");
      return;
    }
  }
  queued->shader = std::make_unique<VertexShader>(*state.pipeline, *queued->resources, vertexBytes,
                                                  view.strideInBytes);
  // The corners come after the shader because its vertex count bounds them. With fewer than 3
  // corners no whole triangle is left, and the draw is dropped without a report.
  if (!assembleIndices(state, draw, queued->shader->vertexCount(), *queued) ||
      queued->corners.size() < 3) {
    return;
  }
  queued->instances = draw.instanceCount;

  // Taken from the state as it stands now, so that commands setting a new viewport, scissor or
  // target can run while this draw waits.
  RasterState& raster = queued->raster;
  raster.pipeline = state.pipeline;
  raster.resources = queued->resources.get();
  raster.renderTarget = state.renderTarget ? state.renderTarget->resource : nullptr;
  raster.depthBuffer = state.depthStencil ? state.depthStencil->resource : nullptr;
  raster.viewport = state.viewport;
  raster.scissor = state.scissor;
  DrawQueue& queue = queueOf(state);
  // The test comes before the add: when the new draw cannot join what is waiting, that work is
  // drawn first, which also keeps the order of submission.
  if (!queue.accepts(raster)) {
    queue.drawAll();
  }
  queue.add(std::move(queued));
  if (rasterizerForm() == RasterizerForm::STRAIGHTFORWARD) {
    queue.drawAll();  // each draw on its own
  }
}

void executeClear(ExecutionState& state, const TargetFill& fill, std::span<const Rect> rects) {
  const bool boundTarget = (state.renderTarget && state.renderTarget->resource == fill.resource) ||
                           (state.depthStencil && state.depthStencil->resource == fill.resource);
  // A clear that cannot wait is carried out at once, but only after the queued draws; otherwise
  // earlier draws would land on top of the cleared texels.
  if (rasterizerForm() != RasterizerForm::FAST || !rects.empty() || !boundTarget) {
    finishQueuedDraws(state);
    fillTexels(fill, rects);
    return;
  }
  DrawQueue& queue = queueOf(state);
  // Draws already waiting came before this clear and must be drawn first. Fills alone may gather,
  // so a colour clear and a depth clear can wait together for the draws that follow.
  if (queue.holdsDraws()) {
    queue.drawAll();
  }
  queue.addFill(fill);
}

void finishQueuedClears(ExecutionState& state) {
  if (state.queuedDraws) {
    state.queuedDraws->fillAll();
  }
}

void finishQueuedDraws(ExecutionState& state) {
  // queueOf makes the queue on first use, so a null pointer means that nothing was queued.
  if (state.queuedDraws) {
    state.queuedDraws->drawAll();
  }
}

}  // namespace softgpu
