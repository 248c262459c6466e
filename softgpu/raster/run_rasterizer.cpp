#include "softgpu/raster/run_rasterizer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "softgpu/raster/clipper.h"
#include "softgpu/raster/prepared_draw.h"
#include "softgpu/raster/tile_bins.h"
#include "softgpu/raster/triangle_setup.h"

namespace softgpu {
namespace {

// Vertices shaded per task and triangles set up and binned per task.
constexpr std::size_t shadeBlock = 256;
constexpr std::size_t setupBlock = 128;

// A shaded vertex in screen space and the clip planes it lies outside of; the point only for
// a vertex inside every plane, the only ones whose screen forms are read.
struct ScreenCorner {
  ScreenPoint point;
  bool onScreen;  // toScreen succeeded
  std::uint8_t outside;
};

// The tiles of the run's pixel rectangle, as TileBins lays them out.
struct TileGrid {
  explicit TileGrid(const PixelBounds& b)
      : bounds(b),
        tilesX((b.maxX - b.minX) / tileWidth + 1),
        tilesY((b.maxY - b.minY) / tileHeight + 1) {}

  int firstX(const SetupTriangle& t) const { return (t.minX - bounds.minX) / tileWidth; }
  int lastX(const SetupTriangle& t) const { return (t.maxX - bounds.minX) / tileWidth; }
  int firstY(const SetupTriangle& t) const { return (t.minY - bounds.minY) / tileHeight; }
  int lastY(const SetupTriangle& t) const { return (t.maxY - bounds.minY) / tileHeight; }

  TileRect rect(int tx, int ty) const {
    const int x0 = bounds.minX + tx * tileWidth;
    const int y0 = bounds.minY + ty * tileHeight;
    return {x0, y0, std::min(x0 + tileWidth - 1, bounds.maxX),
            std::min(y0 + tileHeight - 1, bounds.maxY)};
  }

  PixelBounds bounds;
  int tilesX;
  int tilesY;
};

// Triangles [begin, end) of one instance of a draw.
struct BlockInput {
  std::size_t draw;
  std::size_t begin;
  std::size_t end;
};

// The set-up triangles of a block in submission order, binned into the tiles they reach:
// the tiles of the rectangle x0..x1, y0..y1 (inclusive; empty when x1 < x0), each with the
// indices of its triangles in order. Blocks set up side by side on different cores write their
// own cache lines.
class alignas(64) SetupBlock {
 public:
  SetupTriangleList& triangles() { return triangles_; }
  const SetupTriangle& triangle(std::uint16_t index) const { return triangles_[index]; }

  void bin(const TileGrid& grid);

  // The tiles the block's triangles reach, x0, y0, x1, y1 (inclusive; empty when x1 < x0).
  std::array<std::int16_t, 4> tileSpan() const {
    return {static_cast<std::int16_t>(x0_), static_cast<std::int16_t>(y0_),
            static_cast<std::int16_t>(x1_), static_cast<std::int16_t>(y1_)};
  }

  // The indices of the block's triangles that reach tile (tx, ty).
  std::span<const std::uint16_t> inTile(int tx, int ty) const {
    if (tx < x0_ || tx > x1_ || ty < y0_ || ty > y1_) {
      return {};
    }
    const auto cell = static_cast<std::size_t>((ty - y0_) * (x1_ - x0_ + 1) + (tx - x0_));
    return std::span(order_).subspan(starts_[cell], starts_[cell + 1] - starts_[cell]);
  }

 private:
  SetupTriangleList triangles_;
  int x0_ = 0, y0_ = 0, x1_ = -1, y1_ = -1;
  std::vector<std::uint32_t> starts_;  // per tile of the rectangle, into order_, and the end
  std::vector<std::uint16_t> order_;
};

void SetupBlock::bin(const TileGrid& grid) {
  x0_ = y0_ = 0;
  x1_ = y1_ = -1;
  if (triangles_.empty()) {
    return;
  }
  x0_ = y0_ = grid.tilesX + grid.tilesY;
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    x0_ = std::min(x0_, grid.firstX(triangles_[i]));
    y0_ = std::min(y0_, grid.firstY(triangles_[i]));
    x1_ = std::max(x1_, grid.lastX(triangles_[i]));
    y1_ = std::max(y1_, grid.lastY(triangles_[i]));
  }
  const int width = x1_ - x0_ + 1;
  const auto cells = static_cast<std::size_t>(width * (y1_ - y0_ + 1));
  const auto forEachTile = [&](const SetupTriangle& t, auto visit) {
    for (int ty = grid.firstY(t); ty <= grid.lastY(t); ++ty) {
      for (int tx = grid.firstX(t); tx <= grid.lastX(t); ++tx) {
        visit(static_cast<std::size_t>((ty - y0_) * width + (tx - x0_)));
      }
    }
  };
  // Count per tile, turn the counts into starts, fill in order (which moves each start to the
  // next tile's), then move the starts back.
  starts_.assign(cells + 1, 0);
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    forEachTile(triangles_[i], [&](std::size_t cell) { ++starts_[cell + 1]; });
  }
  for (std::size_t cell = 1; cell <= cells; ++cell) {
    starts_[cell] += starts_[cell - 1];
  }
  order_.resize(starts_[cells]);
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    forEachTile(triangles_[i],
                [&](std::size_t cell) { order_[starts_[cell]++] = static_cast<std::uint16_t>(i); });
  }
  for (std::size_t cell = cells; cell > 0; --cell) {
    starts_[cell] = starts_[cell - 1];
  }
  starts_[0] = 0;
}

// The memory of a run, kept from run to run so that it is mapped and cached when used.
struct RunStore {
  // Every draw's vertices in screen space, one draw after the other, and their varyings
  // divided by w, varyingStride of the draw's program per vertex.
  std::vector<ScreenCorner> corners;
  std::vector<float> varyings;
  std::vector<SetupBlock> blocks;
  std::vector<BlockInput> inputs;
  std::vector<std::size_t> firstVertex;   // per draw, into corners
  std::vector<std::size_t> firstVarying;  // per draw, into varyings
  std::vector<std::size_t> firstBlock;    // per draw, into blocks; one more at the end
  std::vector<std::unique_ptr<PreparedDraw>> prepared;  // per draw that has a triangle
  // Each block's tileSpan() side by side, which every tile scans.
  std::vector<std::array<std::int16_t, 4>> spans;
};

class RunRasterizer {
 public:
  RunRasterizer(std::span<const RunDraw> draws, const PixelBounds& bounds, RunStore& store)
      : draws_(draws), grid_(bounds), store_(store) {
    layOut();
  }

  // Every draw's vertices shaded and its triangles set up and binned.
  void setUp() {
    tbb::parallel_for(std::size_t{0}, draws_.size(), [&](std::size_t d) { setUpDraw(d); });
  }

  void rasterise() const {
    store_.spans.clear();
    for (std::size_t b = 0; b < store_.inputs.size(); ++b) {
      store_.spans.push_back(store_.blocks[b].tileSpan());
    }
    tbb::parallel_for(0, grid_.tilesX * grid_.tilesY,
                      [&](int tile) { rasteriseTile(tile % grid_.tilesX, tile / grid_.tilesX); });
  }

 private:
  void layOut();
  void setUpDraw(std::size_t d);
  void shadeVertices(std::size_t d, std::size_t begin, std::size_t end);
  void setUpBlock(std::size_t block);
  // A triangle that crosses a clip plane, clipped and set up into `out`.
  void setUpClipped(const RunDraw& draw, const std::uint32_t (&corners)[3],
                    SetupTriangleList& out) const;
  void rasteriseTile(int tx, int ty) const;

  std::span<const RunDraw> draws_;
  TileGrid grid_;
  RunStore& store_;
};

void RunRasterizer::layOut() {
  RunStore& s = store_;
  s.firstVertex.clear();
  s.firstVarying.clear();
  s.firstBlock.clear();
  s.inputs.clear();
  std::size_t vertices = 0;
  std::size_t varyings = 0;
  for (std::size_t d = 0; d < draws_.size(); ++d) {
    const RunDraw& draw = draws_[d];
    s.firstVertex.push_back(vertices);
    s.firstVarying.push_back(varyings);
    vertices += draw.vertexCount;
    varyings += draw.vertexCount * static_cast<std::size_t>(
                                       varyingStride(draw.state->pipeline->program().varyingCount));
    s.firstBlock.push_back(s.inputs.size());
    const std::size_t triangles = draw.corners.size() / 3;
    for (std::uint32_t instance = 0; instance < draw.instances; ++instance) {
      for (std::size_t begin = 0; begin < triangles; begin += setupBlock) {
        s.inputs.push_back({d, begin, std::min(triangles, begin + setupBlock)});
      }
    }
  }
  s.firstBlock.push_back(s.inputs.size());
  if (s.corners.size() < vertices) {
    s.corners.resize(vertices);
  }
  if (s.varyings.size() < varyings) {
    s.varyings.resize(varyings);
  }
  if (s.blocks.size() < s.inputs.size()) {
    s.blocks.resize(s.inputs.size());
  }
  s.prepared.clear();
  s.prepared.resize(draws_.size());
}

void RunRasterizer::setUpDraw(std::size_t d) {
  const RunDraw& draw = draws_[d];
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, draw.vertexCount, shadeBlock),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      shadeVertices(d, range.begin(), range.end());
                    });
  const std::size_t first = store_.firstBlock[d];
  const std::size_t last = store_.firstBlock[d + 1];
  tbb::parallel_for(first, last, [&](std::size_t block) { setUpBlock(block); });
  for (std::size_t block = first; block < last; ++block) {
    if (!store_.blocks[block].triangles().empty()) {
      store_.prepared[d] = std::make_unique<PreparedDraw>(*draw.state);
      break;
    }
  }
}

// Shades vertices [begin, end) of draw d into scratch space of the task and keeps what set-up
// reads of them: the planes each lies outside of, and the screen point of those inside all.
void RunRasterizer::shadeVertices(std::size_t d, std::size_t begin, std::size_t end) {
  const RunDraw& draw = draws_[d];
  const RasterState& state = *draw.state;
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  const int varyingCount = state.pipeline->program().varyingCount;
  const auto stride = static_cast<std::size_t>(varyingStride(varyingCount));
  ScreenCorner* corners = store_.corners.data() + store_.firstVertex[d];
  float* varyings = store_.varyings.data() + store_.firstVarying[d];
  thread_local std::vector<VertexOutput> shaded(shadeBlock);
  for (std::size_t from = begin; from < end; from += shadeBlock) {
    const std::size_t count = std::min(shadeBlock, end - from);
    draw.vertices->shade(static_cast<std::uint32_t>(draw.firstVertex + from), count, shaded.data());
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = from + k;
      ScreenCorner& corner = corners[i];
      corner.outside = planesOutside(shaded[k], depthClip);
      ScreenVertex screen;
      corner.onScreen = corner.outside == 0 && toScreen(shaded[k], state.viewport, screen);
      if (corner.onScreen) {
        corner.point = screenPoint(screen, varyingCount, varyings + i * stride);
      }
    }
  }
}

void RunRasterizer::setUpClipped(const RunDraw& draw, const std::uint32_t (&corners)[3],
                                 SetupTriangleList& out) const {
  const RasterState& state = *draw.state;
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  const int varyingCount = state.pipeline->program().varyingCount;
  // Shaded again: the run keeps only the screen forms of its vertices.
  VertexOutput triangle[3];
  for (int v = 0; v < 3; ++v) {
    draw.vertices->shade(draw.firstVertex + corners[v], 1, &triangle[v]);
  }
  VertexOutput polygon[maxClippedVertices];
  const int count = clipTriangle(triangle, varyingCount, depthClip, polygon);
  for (int k = 1; k + 1 < count; ++k) {
    out.append([&](SetupTriangle& t, float* varyings) {
      return setupTriangle(polygon[0], polygon[k], polygon[k + 1], state, grid_.bounds, t, varyings,
                           TriangleBounds::PIXEL_CENTRES);
    });
  }
}

void RunRasterizer::setUpBlock(std::size_t index) {
  const BlockInput& input = store_.inputs[index];
  const RunDraw& draw = draws_[input.draw];
  const RasterState& state = *draw.state;
  const ScreenCorner* corners = store_.corners.data() + store_.firstVertex[input.draw];
  const TriangleSetupRules rules(state, grid_.bounds);
  SetupBlock& block = store_.blocks[index];
  SetupTriangleList& out = block.triangles();
  out.reset((input.end - input.begin) * maxClippedTriangles,
            state.pipeline->program().varyingCount);
  for (std::size_t i = input.begin; i < input.end; ++i) {
    const std::uint32_t triangle[3] = {draw.corners[i * 3], draw.corners[i * 3 + 1],
                                       draw.corners[i * 3 + 2]};
    const ScreenCorner& a = corners[triangle[0]];
    const ScreenCorner& b = corners[triangle[1]];
    const ScreenCorner& c = corners[triangle[2]];
    if (triangleInsideClipVolume(a.outside, b.outside, c.outside)) {
      if (a.onScreen && b.onScreen && c.onScreen) {
        out.append([&](SetupTriangle& t, float*) {
          return setupPointTriangle(a.point, b.point, c.point, rules, t);
        });
      }
      continue;
    }
    if (!triangleOutsideOnePlane(a.outside, b.outside, c.outside)) {
      setUpClipped(draw, triangle, out);
    }
  }
  block.bin(grid_);
}

void RunRasterizer::rasteriseTile(int tx, int ty) const {
  const TileRect rect = grid_.rect(tx, ty);
  PixelRow row;
  bool fetched = false;
  for (std::size_t b = 0; b < store_.spans.size(); ++b) {
    const std::array<std::int16_t, 4>& span = store_.spans[b];
    if (tx < span[0] || ty < span[1] || tx > span[2] || ty > span[3]) {
      continue;
    }
    const SetupBlock& block = store_.blocks[b];
    const std::span<const std::uint16_t> triangles = block.inTile(tx, ty);
    if (triangles.empty()) {
      continue;
    }
    const TileRasterizer& rasterizer = store_.prepared[store_.inputs[b].draw]->rasterizer();
    if (!fetched) {
      // Every draw of the run has the same targets.
      rasterizer.prefetch(rect);
      fetched = true;
    }
    for (const std::uint16_t index : triangles) {
      rasterizer.draw(block.triangle(index), rect, row);
    }
  }
}

}  // namespace

void drawRun(std::span<const RunDraw> draws) {
  if (draws.empty()) {
    return;
  }
  const PixelBounds bounds = drawBounds(*draws.front().state);
  if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    return;
  }
  thread_local RunStore store;
  RunRasterizer run(draws, bounds, store);
  run.setUp();
  run.rasterise();
}

}  // namespace softgpu
