/*
 * Turns lists of indexed triangles into pixels, a chunk of input blocks at a time. For each chunk
 * the triangles are clipped and set up into per-block storage, flattened into one array in
 * submission order, binned into tiles, and drawn with one task per occupied tile. Both parallel
 * steps finish before the next begins, so a later chunk always lands on top of an earlier one.
 * Each list's prepared rasterizer has to exist before the tile tasks start, because they only look
 * it up.
 */
#include "softgpu/raster/rasterizer.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "softgpu/processor/tuning.h"
#include "softgpu/raster/clipper.h"
#include "softgpu/raster/prepared_draw.h"
#include "softgpu/raster/tile_bins.h"
#include "softgpu/raster/tile_rasterizer.h"
#include "softgpu/raster/triangle_setup.h"

namespace softgpu {
namespace {

// Both forms are read several times in the course of one draw, by the set-up and by each
// PreparedDraw, so they are to be changed between draws.
std::atomic<PixelProgramForm> programForm{PixelProgramForm::ROWS_WHERE_AVAILABLE};
std::atomic<RasterizerForm> ownForm{RasterizerForm::FAST};

using tuning::chunkBlocks;
using tuning::parallelSetupTriangles;
using tuning::setupBlock;

void setupClipped(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                  const RasterState& state, const PixelBounds& bounds, TriangleBounds form,
                  SetupTriangleList& out) {
  const auto setUp = [&](const VertexOutput& p, const VertexOutput& q, const VertexOutput& r) {
    out.append([&](SetupTriangle& t, float* varyings) {
      return setupTriangle(p, q, r, state, bounds, t, varyings, form);
    });
  };
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  // Triangles wholly inside need no clipping and are set up from their own vertices, without
  // copying them.
  if (triangleInsideClipVolume(a, b, c, depthClip)) {
    setUp(a, b, c);
    return;
  }
  if (triangleOutsideOnePlane(a, b, c, depthClip)) {
    return;
  }
  const VertexOutput triangle[3] = {a, b, c};
  VertexOutput polygon[maxClippedVertices];
  const int count =
      clipTriangle(triangle, state.pipeline->program().varyingCount, depthClip, polygon);
  // The clipped polygon is split into a fan around its first vertex: five vertices give (0,1,2),
  // (0,2,3) and (0,3,4). A count below three draws nothing.
  for (int i = 1; i + 1 < count; ++i) {
    setUp(polygon[0], polygon[i], polygon[i + 1]);
  }
}

// A block of input triangles of one list.
struct InputRange {
  std::size_t list;
  std::size_t begin;
  std::size_t end;
};

// Cuts each list into blocks of at most setupBlock triangles, never mixing lists in a block, since
// a block has one state and one varying count. With a setupBlock of 64, 150 triangles give 0-64,
// 64-128 and 128-150. Corners left over after the last whole triangle are ignored.
std::vector<InputRange> inputRanges(std::span<const TriangleList> lists) {
  std::vector<InputRange> ranges;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    const std::size_t count = lists[l].corners.size() / 3;
    for (std::size_t begin = 0; begin < count; begin += setupBlock) {
      ranges.push_back({l, begin, std::min(count, begin + setupBlock)});
    }
  }
  return ranges;
}

// The set-up triangles of a chunk of input blocks, in submission order, each with its list.
// The storage is kept from chunk to chunk and draw to draw, so that set-up writes to memory
// already mapped and cached.
class SetupTriangles {
 public:
  void setUp(const PixelBounds& bounds, TriangleBounds form, std::span<const TriangleList> lists,
             std::span<const InputRange> ranges) {
    // Grown before the tasks start, because they write to the elements side by side and a resize
    // would move them. It never shrinks; entries past ranges.size() are leftovers from earlier
    // chunks and are not read.
    if (blocks_.size() < ranges.size()) {
      blocks_.resize(ranges.size());
    }
    std::size_t total = 0;
    for (const InputRange& range : ranges) {
      total += range.end - range.begin;
    }
    const auto setupBlockAt = [&](std::size_t block) {
      const InputRange& range = ranges[block];
      const TriangleList& list = lists[range.list];
      SetupTriangleList& out = blocks_[block];
      // Room for the worst case, in which clipping splits every input triangle into as many pieces
      // as it can.
      out.reset((range.end - range.begin) * maxClippedTriangles,
                list.state->pipeline->program().varyingCount);
      for (std::size_t i = range.begin; i < range.end; ++i) {
        setupClipped(list.vertices[list.corners[i * 3]], list.vertices[list.corners[i * 3 + 1]],
                     list.vertices[list.corners[i * 3 + 2]], *list.state, bounds, form, out);
      }
    };
    // Small chunks are set up on the calling thread, where spreading the work would cost more than
    // it gains.
    if (total < parallelSetupTriangles) {
      for (std::size_t block = 0; block < ranges.size(); ++block) {
        setupBlockAt(block);
      }
    } else {
      tbb::parallel_for(std::size_t{0}, ranges.size(), setupBlockAt);
    }
    // Blocks may finish in any order, so they are gathered here by block index, which restores
    // submission order. The pointers lead into blocks_ and hold only until the next setUp().
    ordered_.clear();
    listOf_.clear();
    for (std::size_t block = 0; block < ranges.size(); ++block) {
      for (std::size_t i = 0; i < blocks_[block].size(); ++i) {
        ordered_.push_back(&blocks_[block][i]);
        listOf_.push_back(static_cast<std::uint32_t>(ranges[block].list));
      }
    }
  }

  std::span<const SetupTriangle* const> ordered() const { return ordered_; }
  // The list of each triangle of ordered().
  std::span<const std::uint32_t> listOf() const { return listOf_; }

 private:
  std::vector<SetupTriangleList> blocks_;
  std::vector<const SetupTriangle*> ordered_;
  std::vector<std::uint32_t> listOf_;
};

// The prepared rasterizer of each list, made when the list first has a triangle to draw.
class ListRasterizers {
 public:
  explicit ListRasterizers(std::span<const TriangleList> lists)
      : lists_(lists), rasterizers_(lists.size()) {}

  // Not synchronised: called from the drawing thread alone, before the tile tasks read the array.
  // Repeated calls for the same list do nothing.
  void prepare(std::size_t list) {
    if (!rasterizers_[list]) {
      rasterizers_[list] = std::make_unique<PreparedDraw>(*lists_[list].state);
    }
  }

  const TileRasterizer& operator[](std::size_t list) const {
    return rasterizers_[list]->rasterizer();
  }

 private:
  std::span<const TriangleList> lists_;
  std::vector<std::unique_ptr<PreparedDraw>> rasterizers_;
};

void rasterise(const PixelBounds& bounds, const SetupTriangles& setup,
               const ListRasterizers& rasterizers) {
  const std::span<const SetupTriangle* const> triangles = setup.ordered();
  const std::span<const std::uint32_t> listOf = setup.listOf();
  const TileBins bins(bounds, triangles);
  const std::span<const int> tiles = bins.occupiedTiles();
  tbb::parallel_for(std::size_t{0}, tiles.size(), [&](std::size_t i) {
    // Scratch space of this task, reused for each triangle of the tile.
    PixelRow row;
    const int tile = tiles[i];
    const TileRect rect = bins.rect(tile);
    for (const std::uint32_t index : bins.triangles(tile)) {
      rasterizers[listOf[index]].draw(*triangles[index], rect, row);
    }
  });
}

}  // namespace

void setPixelProgramForm(PixelProgramForm form) {
  programForm.store(form);
}

PixelProgramForm pixelProgramForm() {
  return programForm.load();
}

void setRasterizerForm(RasterizerForm form) {
  ownForm.store(form);
}

RasterizerForm rasterizerForm() {
  return ownForm.load();
}

void drawTriangleList(const RasterState& state, std::span<const VertexOutput> vertices,
                      std::span<const std::uint32_t> corners) {
  const TriangleList list{&state, vertices, corners};
  drawTriangleLists({&list, 1});
}

void drawTriangleLists(std::span<const TriangleList> lists) {
  if (lists.empty()) {
    return;
  }
  // The first list's state stands for all of them, as the lists share targets, viewport and
  // scissor.
  const PixelBounds bounds = drawBounds(*lists.front().state);
  if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    return;
  }
  const std::vector<InputRange> ranges = inputRanges(lists);
  const TriangleBounds form = rasterizerForm() == RasterizerForm::FAST
                                  ? TriangleBounds::PIXEL_CENTRES
                                  : TriangleBounds::TOUCHED_PIXELS;
  ListRasterizers rasterizers(lists);
  // The tasks reach this through references to the calling thread's object; naming the
  // thread_local inside a task would give a worker its own, empty one.
  thread_local SetupTriangles setup;
  for (std::size_t first = 0; first < ranges.size(); first += chunkBlocks) {
    const auto chunk =
        std::span(ranges).subspan(first, std::min(chunkBlocks, ranges.size() - first));
    setup.setUp(bounds, form, lists, chunk);
    if (setup.ordered().empty()) {
      continue;
    }
    // Visits every triangle, not every list, so a list whose triangles were all clipped away costs
    // no preparation. A list that spans several chunks keeps the rasterizer made for the first.
    for (const std::uint32_t list : setup.listOf()) {
      rasterizers.prepare(list);
    }
    rasterise(bounds, setup, rasterizers);
  }
}

}  // namespace softgpu
