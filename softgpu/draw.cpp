/*
 * Carries out one draw from start to end before returning. executeDraw first checks the pipeline,
 * targets, descriptor tables, vertex buffer and input layout, then turns the draw into a list of
 * vertex numbers, shades the range these span and passes the triangles to the rasterizer once per
 * instance. A failed check ends the draw before anything is shaded, so a refused draw leaves the
 * targets untouched. Later steps rely on the earlier ones: the shader reads vertex memory without
 * checks of its own, because the stride and the vertex numbers were tested before.
 */
#include "softgpu/draw.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "softgpu/address_space.h"
#include "softgpu/descriptor_table_check.h"
#include "softgpu/pipeline_state.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu/resource.h"
#include "softgpu/root_signature.h"
#include "softgpu/shader_resources.h"
#include "softgpu/validation.h"

namespace softgpu {
namespace {

// Vertex counts below this are shaded on the calling thread.
constexpr std::size_t parallelVertexCount = 512;

const char* callName(const DrawArguments& draw) {
  return draw.indexed ? "DrawIndexedInstanced" : "DrawInstanced";
}

// The bytes of a buffer view; empty after a report when the view does not lie inside a live
// buffer.
std::span<const std::byte> resolveView(GpuVirtualAddress address, std::uint32_t size,
                                       const char* call, const std::string& what) {
  const ResolvedAddress resolved = resolveAddress(address);
  if (resolved.resource == nullptr) {
    reportValidationError(call, what,
                          "address " + std::to_string(address) + " resolves to no live buffer");
    return {};
  }
  const auto memory = resolved.resource->memory();
  // In a buffer of 256 bytes, a view at offset 64 may be 192 bytes long but not 193. A view of
  // size zero also gives an empty span, here without a report, so callers that must tell the two
  // apart look at the size as well.
  if (resolved.offset + size > memory.size()) {
    reportValidationError(
        call, resolved.resource->name(),
        "the view of " + std::to_string(size) + " bytes reaches past the end of the buffer");
    return {};
  }
  return memory.subspan(resolved.offset, size);
}

// Tests the state the resources are in when the draw executes, not when it was recorded. A target
// that is not bound passes, and the rasterizer then gets a null pointer for it.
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
  // Signatures are compared by identity: a second one with equal contents does not match the
  // pipeline's. The arguments were set against the signature in the state, so a different one
  // would give them another meaning.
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

// Reads vertices from the bound buffer and runs the pipeline's vertex program on them. It owns
// neither the pipeline, the resources nor the bytes, so it must not outlive them. shade changes no
// member, which lets several threads share one shader.
class VertexShader {
 public:
  VertexShader(const ExecutionState& state, const ShaderResources& resources,
               std::span<const std::byte> vertices, std::uint32_t stride)
      : pipeline_(*state.pipeline), resources_(resources), vertices_(vertices), stride_(stride) {
    for (const VertexAttributeFetch& fetch : pipeline_.fetches()) {
      // The component count follows from the format's size: 12 bytes make 3 floats, and shade then
      // sets the fourth to 1.
      attributes_.push_back({fetch.byteOffset, bytesPerElement(fetch.format) / sizeof(float)});
    }
  }

  std::uint32_t vertexCount() const {
    // Rounds down, so an incomplete last vertex does not count: 100 bytes at a stride of 24 give 4
    // vertices. A zero stride gives none instead of dividing by zero.
    return stride_ == 0 ? 0 : static_cast<std::uint32_t>(vertices_.size() / stride_);
  }

  // Shades vertices first.. into output[0..count). The program writes the position and the
  // varyings it declares; nothing reads the others.
  void shade(std::uint32_t first, std::size_t count, VertexOutput* output) const {
    // One input serves the whole range; each vertex overwrites every attribute of the layout
    // before the program runs.
    VertexInput input;
    for (std::size_t k = 0; k < count; ++k) {
      const std::byte* vertex = vertices_.data() + (first + k) * std::size_t{stride_};
      for (std::size_t i = 0; i < attributes_.size(); ++i) {
        // Float components as stored, the missing ones (0, 0, 0, 1).
        float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(value, vertex + attributes_[i].byteOffset, attributes_[i].components * 4);
        std::memcpy(&input.attributes[i], value, sizeof value);
      }
      pipeline_.program().vertex(input, resources_, output[k]);
    }
  }

 private:
  struct Attribute {
    std::uint32_t byteOffset;
    std::size_t components;
  };

  const PipelineState& pipeline_;
  const ShaderResources& resources_;
  std::span<const std::byte> vertices_;
  std::uint32_t stride_;
  std::vector<Attribute> attributes_;
};

// The vertex number of each corner of the draw's triangles; empty after a report when an
// index points outside the vertex buffer.
std::vector<std::uint32_t> assembleIndices(const ExecutionState& state, const DrawArguments& draw,
                                           std::uint32_t vertexCount, bool& valid) {
  // The flag tells a refused draw from one that simply has no corners, as both return an empty
  // list.
  valid = true;
  std::vector<std::uint32_t> corners(draw.count);
  if (!draw.indexed) {
    for (std::uint32_t i = 0; i < draw.count; ++i) {
      corners[i] = draw.start + i;
    }
  } else {
    const IndexBufferView& view = state.indexBuffer;
    if (view.format != Format::R32_UINT) {
      reportValidationError(callName(draw), state.listName, "the index buffer is not R32_UINT");
      valid = false;
      return {};
    }
    const auto bytes = resolveView(view.bufferLocation, view.sizeInBytes, callName(draw),
                                   "index buffer of '" + state.listName + "'");
    // The sum is made in 64 bits so that a large start cannot wrap past the test. A 24-byte buffer
    // holds 6 indices: start 3 with count 3 passes, count 4 would need 28 bytes and is refused.
    if (bytes.empty() || (std::uint64_t{draw.start} + draw.count) * 4 > bytes.size()) {
      reportValidationError(callName(draw), state.listName,
                            "the draw reads indices past the end of the index buffer");
      valid = false;
      return {};
    }
    std::memcpy(corners.data(), bytes.data() + std::size_t{draw.start} * 4,
                std::size_t{draw.count} * 4);
    for (std::uint32_t& corner : corners) {
      // Index 2 with a baseVertex of -5 gives -3, which becomes 4294967293 as an unsigned number
      // and is caught by the range test below.
      corner = static_cast<std::uint32_t>(static_cast<std::int64_t>(corner) + draw.baseVertex);
    }
  }
  for (std::uint32_t corner : corners) {
    if (corner >= vertexCount) {
      reportValidationError(callName(draw), state.listName,
                            "vertex " + std::to_string(corner) + " lies outside the " +
                                std::to_string(vertexCount) + " vertices of the vertex buffer");
      valid = false;
      return {};
    }
  }
  return corners;
}

// Shades each vertex the corners use once; afterwards the corners index the result.
std::unique_ptr<VertexOutput[]> shadeCorners(const VertexShader& shader,
                                             std::vector<std::uint32_t>& corners,
                                             std::size_t& count) {
  // The corners must not be empty, since both iterators are dereferenced; executeDraw returns
  // before this call if they are.
  const auto [lowest, highest] = std::minmax_element(corners.begin(), corners.end());
  const std::uint32_t first = *lowest;
  // Shades the whole span from lowest to highest, including vertices in between that no corner
  // names. Corners 10, 12 and 15 give first 10 and count 6, and end up as 0, 2 and 5. The cost
  // therefore grows with the spread of the indices, not with their number.
  count = std::size_t{*highest} - first + 1;
  auto shaded = std::make_unique_for_overwrite<VertexOutput[]>(count);
  const auto shadeRange = [&](std::size_t begin, std::size_t end) {
    shader.shade(static_cast<std::uint32_t>(first + begin), end - begin, &shaded[begin]);
  };
  if (count < parallelVertexCount) {
    shadeRange(0, count);
  } else {
    // Ranges of 256 vertices or fewer are not split further. Each one writes only its own slots of
    // the result, so no lock is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 256),
                      [&](const auto& range) { shadeRange(range.begin(), range.end()); });
  }
  // Drops the one or two corners left over after the last full triangle: 7 corners become 6. They
  // were still range-checked and counted in the span above.
  corners.resize(corners.size() - corners.size() % 3);
  for (std::uint32_t& corner : corners) {
    corner -= first;
  }
  return shaded;
}

}  // namespace

// The order of the steps matters: memory is resolved and the layout checked before the shader is
// built, and the corners are checked before any vertex is read. A count of zero returns without a
// report.
void executeDraw(ExecutionState& state, const DrawArguments& draw) {
  const char* call = callName(draw);
  if (!checkPipeline(state, call) || !checkTargets(state, call) || draw.count == 0) {
    return;
  }
  if (!tablesOnCurrentHeaps(state, *state.graphicsRootSignature, state.graphicsRootArguments,
                            state.pipeline->program().registers, call)) {
    return;
  }
  const VertexBufferView& view = state.vertexBuffers[0];
  const auto vertexBytes = resolveView(view.bufferLocation, view.sizeInBytes, call,
                                       "vertex buffer of '" + state.listName + "'");
  // A view of size zero passes here and leaves the shader with zero vertices, so assembleIndices
  // refuses the draw at the latest.
  if (vertexBytes.empty() && view.sizeInBytes != 0) {
    return;
  }
  // Lives on this call's stack while both the shader and the raster state point to it, so neither
  // may be kept beyond the draw.
  ShaderResources resources;
  if (!resources.bind(*state.graphicsRootSignature, state.graphicsRootArguments,
                      state.pipeline->program().registers, call)) {
    return;
  }
  for (const VertexAttributeFetch& fetch : state.pipeline->fetches()) {
    // With a stride of 24, a 12-byte element may start at byte 12 but not at 16. Together with the
    // vertex number test this keeps every read inside the view.
    if (fetch.byteOffset + bytesPerElement(fetch.format) > view.strideInBytes) {
      reportValidationError(call, state.pipeline->name(),
                            "an input element reaches past the vertex stride of " +
                                std::to_string(view.strideInBytes) + " bytes");
      return;
    }
  }
  const VertexShader shader(state, resources, vertexBytes, view.strideInBytes);
  bool valid = false;
  auto corners = assembleIndices(state, draw, shader.vertexCount(), valid);
  if (!valid || corners.empty()) {
    return;
  }
  std::size_t shadedCount = 0;
  const auto shaded = shadeCorners(shader, corners, shadedCount);

  RasterState raster;
  raster.pipeline = state.pipeline;
  raster.resources = &resources;
  raster.renderTarget = state.renderTarget ? state.renderTarget->resource : nullptr;
  raster.depthBuffer = state.depthStencil ? state.depthStencil->resource : nullptr;
  raster.viewport = state.viewport;
  raster.scissor = state.scissor;
  // The vertices are shaded once and reused, so all instances draw the same triangles, one
  // instance after the other.
  for (std::uint32_t instance = 0; instance < draw.instanceCount; ++instance) {
    drawTriangleList(raster, {shaded.get(), shadedCount}, corners);
  }
}

}  // namespace softgpu
