/*
 * Holds back draws and the clears that come before them, then carries them out together when
 * drawAll is called. In the fast rasterizer form the draws are passed on unshaded along with their
 * shaders; otherwise the clears run first, the vertices of all draws are shaded into one shared
 * store and the triangles follow as one batch. add does not check what it is given, so accepts has
 * to be asked first. Vertex bytes are referenced, not copied, so they must stay in place and
 * unchanged until the queue is drawn.
 */
#include "softgpu/commands/draw_queue.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "softgpu/api/pipeline_state.h"
#include "softgpu/processor/tuning.h"
#include "softgpu/raster/rasterizer.h"

namespace softgpu {
namespace {

using tuning::parallelVertexCount;
using tuning::shadeBlock;
using tuning::vertexPrefetchAhead;

bool sameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameViewport(const Viewport& a, const Viewport& b) {
  return a.topLeftX == b.topLeftX && a.topLeftY == b.topLeftY && a.width == b.width &&
         a.height == b.height && a.minDepth == b.minDepth && a.maxDepth == b.maxDepth;
}

// A piece of one draw's vertices, end exclusive, counted from the draw's firstVertex. A block
// never spans two draws, so a single shader call covers it.
struct VertexBlock {
  std::size_t draw;
  std::size_t begin;
  std::size_t end;
};

// Shades the vertices of every queued draw into `shaded`, one run after the other; returns
// where each draw's run starts. The store only grows, so that its memory, once mapped and
// initialised, serves every later frame.
std::vector<std::size_t> shadeAll(std::span<const std::unique_ptr<QueuedDraw>> draws,
                                  std::vector<VertexOutput>& shaded) {
  std::vector<VertexBlock> blocks;
  std::vector<std::size_t> starts;
  std::size_t total = 0;
  for (std::size_t d = 0; d < draws.size(); ++d) {
    const std::size_t count = draws[d]->vertexCount;
    // Draws of 100 and 40 vertices get starts 0 and 100 and a total of 140. A draw without
    // vertices adds no block but still gets a start, which keeps starts parallel to draws.
    starts.push_back(total);
    for (std::size_t begin = 0; begin < count; begin += shadeBlock) {
      blocks.push_back({d, begin, std::min(count, begin + shadeBlock)});
    }
    total += count;
  }
  // Growth must be over before the first block is shaded, because the blocks write through
  // addresses into this vector, possibly from several threads.
  if (shaded.size() < total) {
    shaded.resize(total);
  }
  // Blocks cover disjoint parts of the store, so they can be shaded in any order and need no lock.
  const auto shadeBlockAt = [&](std::size_t i) {
    const VertexBlock& block = blocks[i];
    const QueuedDraw& draw = *draws[block.draw];
    draw.shader->shade(static_cast<std::uint32_t>(draw.firstVertex + block.begin),
                       block.end - block.begin, &shaded[starts[block.draw] + block.begin]);
  };
  if (total < parallelVertexCount) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      shadeBlockAt(i);
    }
  } else {
    tbb::parallel_for(std::size_t{0}, blocks.size(), shadeBlockAt);
  }
  return starts;
}

}  // namespace

// The pipeline and the resources are kept by reference and the vertices as a view, so all three
// must outlive the shader.
VertexShader::VertexShader(const PipelineState& pipeline, const ShaderResources& resources,
                           std::span<const std::byte> vertices, std::uint32_t stride)
    : pipeline_(pipeline), resources_(resources), vertices_(vertices), stride_(stride) {
  for (const VertexAttributeFetch& fetch : pipeline_.fetches()) {
    // A 12-byte format gives 3 components, a 16-byte one 4. A single attribute of another width
    // turns off the four-wide path for the whole shader.
    attributes_.push_back({fetch.byteOffset, bytesPerElement(fetch.format) / sizeof(float)});
    allFourWide_ = allFourWide_ && attributes_.back().components == 4;
  }
}

// Does no bounds check: the vertex number must lie below vertexCount() and each attribute must end
// inside the vertex data.
void VertexShader::fetch(std::uint32_t vertex, VertexInput& input) const {
  const std::byte* bytes = vertices_.data() + vertex * std::size_t{stride_};
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    const std::byte* stored = bytes + attributes_[i].byteOffset;
    if (attributes_[i].components == 4) {  // the common case, copied in one piece
      std::memcpy(&input.attributes[i], stored, sizeof(core::Float4));
      continue;
    }
    // Float components as stored, the missing ones (0, 0, 0, 1).
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(value, stored, attributes_[i].components * 4);
    std::memcpy(&input.attributes[i], value, sizeof value);
  }
}

void VertexShader::shade(std::uint32_t first, std::size_t count, VertexOutput* output) const {
  const RasterProgram& program = pipeline_.program();
  if (program.vertexBlock == nullptr || rasterizerForm() != RasterizerForm::FAST) {
    VertexInput input;
    for (std::size_t k = 0; k < count; ++k) {
      fetch(static_cast<std::uint32_t>(first + k), input);
      program.vertex(input, resources_, output[k]);
    }
    return;
  }
  // The block's inputs: every attribute the program reads is written before it reads it,
  // so the array is not cleared per call (8 KiB).
  constexpr std::size_t block = 64;
  // One array per thread, since blocks may be shaded on several threads at once.
  thread_local std::array<VertexInput, block> inputs;
  const std::byte* bytes = vertices_.data() + first * std::size_t{stride_};
  // A call for 150 vertices runs the program on 64, 64 and then 22.
  for (std::size_t begin = 0; begin < count; begin += block) {
    const std::size_t size = std::min(block, count - begin);
    if (allFourWide_) {
      fetchFourWide(bytes + begin * stride_, size, inputs.data());
    } else {
      for (std::size_t k = 0; k < size; ++k) {
        fetch(static_cast<std::uint32_t>(first + begin + k), inputs[k]);
      }
    }
    program.vertexBlock(inputs.data(), size, resources_, output + begin);
  }
}

void VertexShader::fetchFourWide(const std::byte* bytes, std::size_t count,
                                 VertexInput* inputs) const {
  const std::size_t attributes = attributes_.size();
  const std::byte* end = vertices_.data() + vertices_.size();
  for (std::size_t k = 0; k < count; ++k, bytes += stride_) {
    // A text's vertex data is read once per frame and mostly comes from memory; asking for a
    // later vertex's line now hides most of the wait for it.
    if (vertexPrefetchAhead * stride_ < static_cast<std::size_t>(end - bytes)) {
      __builtin_prefetch(bytes + vertexPrefetchAhead * stride_);
    }
    for (std::size_t i = 0; i < attributes; ++i) {
      std::memcpy(&inputs[k].attributes[i], bytes + attributes_[i].byteOffset,
                  sizeof(core::Float4));
    }
  }
}

// Comparing with the first queued draw is enough as long as each later one passed this test before
// it was added. Pipeline and resources are not compared and may change from draw to draw.
bool DrawQueue::accepts(const RasterState& raster) const {
  if (draws_.empty()) {
    return true;
  }
  const RasterState& queued = draws_.front()->raster;
  return queued.renderTarget == raster.renderTarget && queued.depthBuffer == raster.depthBuffer &&
         sameViewport(queued.viewport, raster.viewport) && sameRect(queued.scissor, raster.scissor);
}

void DrawQueue::add(std::unique_ptr<QueuedDraw> draw) {
  draws_.push_back(std::move(draw));
}

void DrawQueue::addFill(const TargetFill& fill) {
  fills_.push_back(fill);
}

void DrawQueue::fillAll() {
  for (const TargetFill& fill : fills_) {
    fillTexels(fill, {});
  }
  fills_.clear();
}

void DrawQueue::drawAll() {
  if (draws_.empty()) {
    fillAll();
    return;
  }
  if (rasterizerForm() == RasterizerForm::FAST) {
    // The entries point into the queued draws, so draws_ may be cleared only after drawRun has
    // returned.
    std::vector<RunDraw> run;
    run.reserve(draws_.size());
    for (const auto& draw : draws_) {
      // The run shades the vertices each block of triangles spans, from vertex number 0.
      run.push_back({&draw->raster, draw->shader.get(), 0, draw->corners, draw->instances});
    }
    drawRun(run, fills_);
    fills_.clear();
    draws_.clear();
    return;
  }
  fillAll();
  thread_local std::vector<VertexOutput> shaded;
  const std::vector<std::size_t> starts = shadeAll(draws_, shaded);
  // Each draw's corners counted from its first shaded vertex.
  std::vector<std::vector<std::uint32_t>> rebased(draws_.size());
  std::vector<TriangleList> lists;
  for (std::size_t i = 0; i < draws_.size(); ++i) {
    const QueuedDraw& draw = *draws_[i];
    for (const std::uint32_t corner : draw.corners) {
      // With firstVertex 100, corner 105 becomes 5 and so names slot starts[i] + 5 of the shared
      // store.
      rebased[i].push_back(corner - draw.firstVertex);
    }
    // Instances differ in nothing but their place in the list: all use the same shaded vertices
    // and corners. With zero instances the vertices are shaded but no triangle is drawn.
    for (std::uint32_t instance = 0; instance < draw.instances; ++instance) {
      lists.push_back({&draw.raster, {&shaded[starts[i]], draw.vertexCount}, rebased[i]});
    }
  }
  drawTriangleLists(lists);
  draws_.clear();
}

}  // namespace softgpu
