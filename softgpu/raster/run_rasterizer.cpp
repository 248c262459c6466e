#include "softgpu/raster/run_rasterizer.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "softgpu/api/resource.h"
#include "softgpu/processor/tuning.h"
#include "softgpu/raster/clipper.h"
#include "softgpu/raster/prepared_draw.h"
#include "softgpu/raster/screen_corners.h"
#include "softgpu/raster/tile_bins.h"
#include "softgpu/raster/triangle_setup.h"

namespace softgpu {
namespace {

using tuning::setupBlock;
constexpr std::size_t maxBlockCorners = 3 * setupBlock;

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
  // Room for `count` floats of the block's vertices' varyings, which its triangles point at.
  float* vertexVaryings(std::size_t count) {
    if (varyings_.size() < count) {
      varyings_.resize(count);
    }
    return varyings_.data();
  }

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
  std::vector<float> varyings_;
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
  std::vector<SetupBlock> blocks;
  std::vector<BlockInput> inputs;
  std::vector<std::size_t> firstBlock;  // per draw, into blocks; one more at the end
  std::vector<std::unique_ptr<PreparedDraw>> prepared;  // per draw that has a triangle
  // Per tile, the blocks whose tile spans reach it, in order: the tiles' lists one after
  // another, where each starts (one more at the end), and the tiles that have any.
  std::vector<std::uint32_t> tileBlocks;
  std::vector<std::uint32_t> tileStarts;
  std::vector<int> occupiedTiles;
};

class RunRasterizer {
 public:
  RunRasterizer(std::span<const RunDraw> draws, const PixelBounds& bounds, RunStore& store)
      : draws_(draws), grid_(bounds), store_(store) {
    layOut();
  }

  // Every draw's vertices shaded and its triangles set up and binned.
  void setUp() {
    tbb::parallel_for(std::size_t{0}, store_.inputs.size(),
                      [&](std::size_t block) { setUpBlock(block); });
    for (std::size_t d = 0; d < draws_.size(); ++d) {
      for (std::size_t block = store_.firstBlock[d]; block < store_.firstBlock[d + 1]; ++block) {
        if (!store_.blocks[block].triangles().empty()) {
          store_.prepared[d] = std::make_unique<PreparedDraw>(*draws_[d].state);
          break;
        }
      }
    }
  }

  // Draws the tiles the triangles reach; with fills, every tile, each filled first.
  void rasterise(std::span<const TargetFill> fills) const {
    listBlocksPerTile();
    if (fills.empty()) {
      const std::vector<int>& tiles = store_.occupiedTiles;
      tbb::parallel_for(std::size_t{0}, tiles.size(), [&](std::size_t i) {
        rasteriseTile(tiles[i] % grid_.tilesX, tiles[i] / grid_.tilesX);
      });
      return;
    }
    tbb::parallel_for(0, grid_.tilesX * grid_.tilesY, [&](int tile) {
      const int tx = tile % grid_.tilesX;
      const int ty = tile / grid_.tilesX;
      const TileRect rect = grid_.rect(tx, ty);
      for (const TargetFill& fill : fills) {
        fillTexelRect(fill, rect.x0, rect.y0, rect.x1, rect.y1);
      }
      rasteriseTile(tx, ty);
    });
  }

 private:
  void layOut();
  void setUpBlock(std::size_t block);
  void listBlocksPerTile() const;
  void rasteriseTile(int tx, int ty) const;

  std::span<const RunDraw> draws_;
  TileGrid grid_;
  RunStore& store_;
};

void RunRasterizer::layOut() {
  RunStore& s = store_;
  s.firstBlock.clear();
  s.inputs.clear();
  for (std::size_t d = 0; d < draws_.size(); ++d) {
    const RunDraw& draw = draws_[d];
    s.firstBlock.push_back(s.inputs.size());
    const std::size_t triangles = draw.corners.size() / 3;
    for (std::uint32_t instance = 0; instance < draw.instances; ++instance) {
      for (std::size_t begin = 0; begin < triangles; begin += setupBlock) {
        s.inputs.push_back({d, begin, std::min(triangles, begin + setupBlock)});
      }
    }
  }
  s.firstBlock.push_back(s.inputs.size());
  if (s.blocks.size() < s.inputs.size()) {
    s.blocks.resize(s.inputs.size());
  }
  s.prepared.clear();
  s.prepared.resize(draws_.size());
}

// The vertices a block's triangles use, shaded by the task that sets the block up, so that
// they are still in its caches when its triangles are set up: the range of vertex numbers its
// corners span when that range is no larger than the corners, else each corner on its own.
class BlockVertices {
 public:
  BlockVertices(const RunDraw& draw, const BlockInput& input)
      : corners_(draw.corners.subspan(input.begin * 3, (input.end - input.begin) * 3)) {
    const auto [lowest, highest] = std::minmax_element(corners_.begin(), corners_.end());
    byRange_ = *highest - *lowest < corners_.size();
    lowest_ = *lowest;
    count_ = byRange_ ? *highest - *lowest + 1 : corners_.size();
  }

  std::size_t count() const { return count_; }

  // Shades them into output[0..count()).
  void shade(const RunDraw& draw, VertexOutput* output) const {
    if (byRange_) {
      draw.vertices->shade(draw.firstVertex + lowest_, count_, output);
      return;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      draw.vertices->shade(draw.firstVertex + corners_[i], 1, output + i);
    }
  }

  // Where corner v of the block's triangle i lies in the output.
  std::size_t slot(std::size_t i, int v) const {
    const std::size_t corner = i * 3 + static_cast<std::size_t>(v);
    return byRange_ ? corners_[corner] - lowest_ : corner;
  }

 private:
  std::span<const std::uint32_t> corners_;
  bool byRange_;
  std::uint32_t lowest_;
  std::size_t count_;
};

void RunRasterizer::setUpBlock(std::size_t index) {
  const BlockInput& input = store_.inputs[index];
  const RunDraw& draw = draws_[input.draw];
  const RasterState& state = *draw.state;
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  const int varyingCount = state.pipeline->program().varyingCount;
  const auto stride = static_cast<std::size_t>(varyingStride(varyingCount));
  SetupBlock& block = store_.blocks[index];

  const BlockVertices vertices(draw, input);
  thread_local std::vector<VertexOutput> shaded(maxBlockCorners);
  thread_local std::vector<ScreenCorner> corners(maxBlockCorners);
  vertices.shade(draw, shaded.data());
  float* varyings = block.vertexVaryings(vertices.count() * stride);
  toScreenCorners(shaded.data(), vertices.count(), state.viewport, depthClip, varyingCount,
                  varyings, corners.data());

  const TriangleSetupRules rules(state, grid_.bounds);
  SetupTriangleList& out = block.triangles();
  out.reset((input.end - input.begin) * maxClippedTriangles, varyingCount);
  for (std::size_t i = 0; i < input.end - input.begin; ++i) {
    const std::size_t slots[3] = {vertices.slot(i, 0), vertices.slot(i, 1), vertices.slot(i, 2)};
    const ScreenCorner& a = corners[slots[0]];
    const ScreenCorner& b = corners[slots[1]];
    const ScreenCorner& c = corners[slots[2]];
    if (triangleInsideClipVolume(a.outside, b.outside, c.outside)) {
      if (a.onScreen && b.onScreen && c.onScreen) {
        out.append([&](SetupTriangle& t, float*) {
          return setupPointTriangle(a.point, b.point, c.point, rules, t);
        });
      }
      continue;
    }
    if (triangleOutsideOnePlane(a.outside, b.outside, c.outside)) {
      continue;
    }
    const VertexOutput triangle[3] = {shaded[slots[0]], shaded[slots[1]], shaded[slots[2]]};
    VertexOutput polygon[maxClippedVertices];
    const int count = clipTriangle(triangle, varyingCount, depthClip, polygon);
    for (int k = 1; k + 1 < count; ++k) {
      out.append([&](SetupTriangle& t, float* clippedVaryings) {
        return setupTriangle(polygon[0], polygon[k], polygon[k + 1], state, grid_.bounds, t,
                             clippedVaryings, TriangleBounds::PIXEL_CENTRES);
      });
    }
  }
  block.bin(grid_);
}

// Each block enters the lists of the tiles of its span, so that a tile visits only the blocks
// that may reach it (a text's run has hundreds); counted first, then filled in block order.
void RunRasterizer::listBlocksPerTile() const {
  const auto tiles = static_cast<std::size_t>(grid_.tilesX * grid_.tilesY);
  const std::size_t blocks = store_.inputs.size();
  const auto forEachTile = [&](std::size_t b, auto visit) {
    const std::array<std::int16_t, 4> span = store_.blocks[b].tileSpan();
    for (int ty = span[1]; ty <= span[3]; ++ty) {
      for (int tx = span[0]; tx <= span[2]; ++tx) {
        visit(static_cast<std::size_t>(ty * grid_.tilesX + tx));
      }
    }
  };
  std::vector<std::uint32_t>& starts = store_.tileStarts;
  starts.assign(tiles + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    forEachTile(b, [&](std::size_t tile) { ++starts[tile + 1]; });
  }
  store_.occupiedTiles.clear();
  for (std::size_t tile = 0; tile < tiles; ++tile) {
    if (starts[tile + 1] != 0) {
      store_.occupiedTiles.push_back(static_cast<int>(tile));
    }
    starts[tile + 1] += starts[tile];
  }
  store_.tileBlocks.resize(starts[tiles]);
  for (std::size_t b = 0; b < blocks; ++b) {
    forEachTile(b, [&](std::size_t tile) {
      store_.tileBlocks[starts[tile]++] = static_cast<std::uint32_t>(b);
    });
  }
  // Filling moved each start to the next tile's; move them back.
  for (std::size_t tile = tiles; tile > 0; --tile) {
    starts[tile] = starts[tile - 1];
  }
  starts[0] = 0;
}

void RunRasterizer::rasteriseTile(int tx, int ty) const {
  const TileRect rect = grid_.rect(tx, ty);
  const auto tile = static_cast<std::size_t>(ty * grid_.tilesX + tx);
  const std::span<const std::uint32_t> blocks =
      std::span(store_.tileBlocks)
          .subspan(store_.tileStarts[tile], store_.tileStarts[tile + 1] - store_.tileStarts[tile]);
  PixelRow row;
  bool fetched = false;
  for (const std::uint32_t b : blocks) {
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

void drawRun(std::span<const RunDraw> draws, std::span<const TargetFill> fills) {
  if (draws.empty()) {
    for (const TargetFill& fill : fills) {
      fillTexels(fill, {});
    }
    return;
  }
  const RasterState& targets = *draws.front().state;
  const PixelBounds bounds = drawBounds(targets);
  // Fills of a target the run covers whole go tile by tile, the others at once.
  std::vector<TargetFill> byTile;
  for (const TargetFill& fill : fills) {
    const Resource& resource = *fill.resource;
    const bool target = &resource == targets.renderTarget || &resource == targets.depthBuffer;
    if (target && bounds.minX == 0 && bounds.minY == 0 &&
        bounds.maxX + 1 == static_cast<int>(resource.width()) &&
        bounds.maxY + 1 == static_cast<int>(resource.height())) {
      byTile.push_back(fill);
    } else {
      fillTexels(fill, {});
    }
  }
  if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    return;
  }
  thread_local RunStore store;
  RunRasterizer run(draws, bounds, store);
  run.setUp();
  run.rasterise(byTile);
}

}  // namespace softgpu
