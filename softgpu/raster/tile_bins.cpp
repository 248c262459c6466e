/*
 * Sorts triangles into tiles with a counting sort over their bounding boxes, so a listed triangle
 * may still cover no pixel of the tile. The constructor does all the sorting, and the other
 * methods only read the result. Triangle bounds have to lie within the given bounds, as tile
 * numbers are computed without clamping.
 */
#include "softgpu/raster/tile_bins.h"

#include <algorithm>

namespace softgpu {

TileBins::TileBins(const PixelBounds& bounds, std::span<const SetupTriangle* const> triangles)
    : bounds_(bounds),
      tilesX_((bounds.maxX - bounds.minX) / tileWidth + 1),
      tilesY_((bounds.maxY - bounds.minY) / tileHeight + 1),
      starts_(static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_) + 1, 0) {
  // Count per tile, turn the counts into starts, then fill in submission order.
  for (const SetupTriangle* triangle : triangles) {
    const SetupTriangle& t = *triangle;
    for (int ty = firstTileY(t); ty <= lastTileY(t); ++ty) {
      for (int tx = firstTileX(t); tx <= lastTileX(t); ++tx) {
        // Counted one slot up: counts 2, 0, 3 are held as 0, 2, 0, 3 and sum to starts 0, 2, 2, 5.
        ++starts_[static_cast<std::size_t>(ty * tilesX_ + tx) + 1];
      }
    }
  }
  for (std::size_t i = 1; i < starts_.size(); ++i) {
    // Tested before the sum below turns this count into a start.
    if (starts_[i] != 0) {
      occupied_.push_back(static_cast<int>(i - 1));
    }
    starts_[i] += starts_[i - 1];
  }
  indices_.resize(starts_.back());
  // A copy to advance, since triangles() still needs the starts.
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const SetupTriangle& t = *triangles[i];
    for (int ty = firstTileY(t); ty <= lastTileY(t); ++ty) {
      for (int tx = firstTileX(t); tx <= lastTileX(t); ++tx) {
        indices_[next[static_cast<std::size_t>(ty * tilesX_ + tx)]++] =
            static_cast<std::uint32_t>(i);
      }
    }
  }
}

TileRect TileBins::rect(int tile) const {
  const int x0 = bounds_.minX + (tile % tilesX_) * tileWidth;
  const int y0 = bounds_.minY + (tile / tilesX_) * tileHeight;
  return {x0, y0, std::min(x0 + tileWidth - 1, bounds_.maxX),
          std::min(y0 + tileHeight - 1, bounds_.maxY)};
}

std::span<const std::uint32_t> TileBins::triangles(int tile) const {
  const auto t = static_cast<std::size_t>(tile);
  return std::span(indices_).subspan(starts_[t], starts_[t + 1] - starts_[t]);
}

}  // namespace softgpu
