#include "softgpu/raster/rasterizer.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "softgpu/raster/clipper.h"
#include "softgpu/raster/tile_bins.h"
#include "softgpu/raster/tile_rasterizer.h"
#include "softgpu/raster/triangle_setup.h"
#include "softgpu/resource.h"

namespace softgpu {
namespace {

std::atomic<PixelProgramForm> programForm{PixelProgramForm::ROWS_WHERE_AVAILABLE};

// Draws with fewer triangles are set up on the calling thread; larger ones in blocks of
// setupBlock triangles spread over the cores.
constexpr std::size_t parallelSetupTriangles = 256;
constexpr std::size_t setupBlock = 128;

PixelBounds drawBounds(const RasterState& state) {
  const Viewport& vp = state.viewport;
  int width = 0;
  int height = 0;
  for (const Resource* target : {state.renderTarget, state.depthBuffer}) {
    if (target != nullptr) {
      width = width == 0 ? static_cast<int>(target->width())
                         : std::min(width, static_cast<int>(target->width()));
      height = height == 0 ? static_cast<int>(target->height())
                           : std::min(height, static_cast<int>(target->height()));
    }
  }
  PixelBounds bounds;
  bounds.minX = std::max({0, state.scissor.left, static_cast<int>(std::ceil(vp.topLeftX))});
  bounds.minY = std::max({0, state.scissor.top, static_cast<int>(std::ceil(vp.topLeftY))});
  bounds.maxX =
      std::min({width, state.scissor.right, static_cast<int>(std::floor(vp.topLeftX + vp.width))}) -
      1;
  bounds.maxY = std::min({height, state.scissor.bottom,
                          static_cast<int>(std::floor(vp.topLeftY + vp.height))}) -
                1;
  return bounds;
}

// Sets up the triangle straight into the next entry of `out`, dropped again when it covers
// nothing.
void setupInto(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
               const RasterState& state, const PixelBounds& bounds,
               std::vector<SetupTriangle>& out) {
  out.emplace_back();
  if (!setupTriangle(a, b, c, state, bounds, out.back())) {
    out.pop_back();
  }
}

void setupClipped(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                  const RasterState& state, const PixelBounds& bounds,
                  std::vector<SetupTriangle>& out) {
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  if (triangleInsideClipVolume(a, b, c, depthClip)) {
    setupInto(a, b, c, state, bounds, out);
    return;
  }
  if (triangleOutsideOnePlane(a, b, c, depthClip)) {
    return;
  }
  const VertexOutput triangle[3] = {a, b, c};
  VertexOutput polygon[maxClippedVertices];
  const int count =
      clipTriangle(triangle, state.pipeline->program().varyingCount, depthClip, polygon);
  for (int i = 1; i + 1 < count; ++i) {
    setupInto(polygon[0], polygon[i], polygon[i + 1], state, bounds, out);
  }
}

// The set-up triangles of a draw in submission order: one block of them per block of input
// triangles, each set up by one task.
class SetupTriangles {
 public:
  SetupTriangles(const RasterState& state, const PixelBounds& bounds,
                 std::span<const VertexOutput> vertices, std::span<const std::uint32_t> corners) {
    const std::size_t count = corners.size() / 3;
    const std::size_t blocks = (count + setupBlock - 1) / setupBlock;
    blocks_.resize(blocks);
    const auto setupBlockAt = [&](std::size_t block) {
      std::vector<SetupTriangle>& out = blocks_[block];
      const std::size_t end = std::min(count, (block + 1) * setupBlock);
      out.reserve(end - block * setupBlock);
      for (std::size_t i = block * setupBlock; i < end; ++i) {
        setupClipped(vertices[corners[i * 3]], vertices[corners[i * 3 + 1]],
                     vertices[corners[i * 3 + 2]], state, bounds, out);
      }
    };
    if (count < parallelSetupTriangles) {
      for (std::size_t block = 0; block < blocks; ++block) {
        setupBlockAt(block);
      }
    } else {
      tbb::parallel_for(std::size_t{0}, blocks, setupBlockAt);
    }
    for (const auto& block : blocks_) {
      for (const SetupTriangle& t : block) {
        ordered_.push_back(&t);
      }
    }
  }

  std::span<const SetupTriangle* const> ordered() const { return ordered_; }

 private:
  std::vector<std::vector<SetupTriangle>> blocks_;
  std::vector<const SetupTriangle*> ordered_;
};

}  // namespace

void setPixelProgramForm(PixelProgramForm form) {
  programForm.store(form);
}

PixelProgramForm pixelProgramForm() {
  return programForm.load();
}

void drawTriangleList(const RasterState& state, std::span<const VertexOutput> vertices,
                      std::span<const std::uint32_t> corners) {
  const PixelBounds bounds = drawBounds(state);
  if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    return;
  }
  const SetupTriangles setup(state, bounds, vertices, corners);
  const std::span<const SetupTriangle* const> triangles = setup.ordered();
  if (triangles.empty()) {
    return;
  }
  const TileBins bins(bounds, triangles);

  const RasterProgram& program = state.pipeline->program();
  const bool useRows =
      program.row != nullptr && pixelProgramForm() == PixelProgramForm::ROWS_WHERE_AVAILABLE;
  alignas(64) std::byte drawState[maxDrawStateSize];
  if (useRows && program.prepare != nullptr) {
    program.prepare(*state.resources, drawState);
  }
  const TileRasterizer rasterizer(state, useRows, drawState);
  const std::span<const int> tiles = bins.occupiedTiles();
  tbb::parallel_for(std::size_t{0}, tiles.size(), [&](std::size_t i) {
    PixelRow row;
    const int tile = tiles[i];
    const TileRect rect = bins.rect(tile);
    for (const std::uint32_t index : bins.triangles(tile)) {
      rasterizer.draw(*triangles[index], rect, row);
    }
  });
}

}  // namespace softgpu
