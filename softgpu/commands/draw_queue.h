#pragma once
// Draws of one command list waiting to be rasterised together. A text is a draw per glyph of
// a few thousand small triangles each; drawing each on its own costs a spread of the work
// over the cores per stage and per draw, which outweighs the work. Queued draws sharing
// targets, viewport and scissor are shaded in one spread, set up in one and rasterised in
// one, every tile visiting the draws in their order, so each pixel sees the very same
// operations in the same order as when the draws run one after the other.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "softgpu/raster/raster_state.h"
#include "softgpu/raster/run_rasterizer.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace softgpu {

class PipelineState;

// Fetches vertices from a vertex buffer by the pipeline's input layout and runs the vertex
// program on them.
class VertexShader final : public VertexSource {
 public:
  VertexShader(const PipelineState& pipeline, const ShaderResources& resources,
               std::span<const std::byte> vertices, std::uint32_t stride);

  std::uint32_t vertexCount() const {
    return stride_ == 0 ? 0 : static_cast<std::uint32_t>(vertices_.size() / stride_);
  }

  // Shades vertices first.. into output[0..count). The program writes the position and the
  // varyings it declares; nothing reads the others. In the rasterizer's fast form a program's
  // block form shades them, else its vertex function one by one.
  void shade(std::uint32_t first, std::size_t count, VertexOutput* output) const override;

 private:
  // The vertex's attributes as the program reads them.
  void fetch(std::uint32_t vertex, VertexInput& input) const;
  // fetch() of `count` vertices from `bytes` on, each attribute four floats.
  void fetchFourWide(const std::byte* bytes, std::size_t count, VertexInput* inputs) const;

  struct Attribute {
    std::uint32_t byteOffset;
    std::size_t components;
  };

  const PipelineState& pipeline_;
  const ShaderResources& resources_;
  std::span<const std::byte> vertices_;
  std::uint32_t stride_;
  std::vector<Attribute> attributes_;
  bool allFourWide_ = true;  // every attribute four floats
};

// Leaves the elements that a vector grows by uninitialised (for trivial types), for vectors
// written whole right after.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  explicit DefaultInitAllocator(const DefaultInitAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A checked draw with everything it reads bound: its resources, targets and the vertices its
// corners use.
struct QueuedDraw {
  std::unique_ptr<ShaderResources> resources;  // raster.resources points here
  RasterState raster;
  std::unique_ptr<VertexShader> shader;
  // Three per triangle, vertex numbers from firstVertex to firstVertex + vertexCount - 1,
  // all of which the straightforward form shades.
  std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> corners;
  std::uint32_t firstVertex = 0;
  std::size_t vertexCount = 0;
  std::uint32_t instances = 1;
};

// Clears of the bound targets wait in the queue too, before its first draw: the run then
// fills each tile just before drawing it.
class DrawQueue {
 public:
  bool empty() const { return draws_.empty() && fills_.empty(); }
  bool holdsDraws() const { return !draws_.empty(); }
  // True when the draw can join the queued ones: same targets, viewport and scissor.
  bool accepts(const RasterState& raster) const;
  void add(std::unique_ptr<QueuedDraw> draw);
  // A clear before the queued draws; the queue holds none yet.
  void addFill(const TargetFill& fill);
  // Does the waiting clears now, over their whole targets.
  void fillAll();
  // Clears, shades and rasterises what waits, in order, and empties the queue.
  void drawAll();

 private:
  std::vector<TargetFill> fills_;
  std::vector<std::unique_ptr<QueuedDraw>> draws_;
};

}  // namespace softgpu
