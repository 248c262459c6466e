#pragma once
// Triangles sorted into the tiles of a draw's pixel rectangle, so that a tile visits only the
// triangles whose bounds reach into it. Each tile's list keeps submission order.

#include <cstdint>
#include <span>
#include <vector>

#include "softgpu/processor/tuning.h"
#include "softgpu/raster/triangle_setup.h"

namespace softgpu {

inline constexpr int tileWidth = tuning::rasterTileWidth;
inline constexpr int tileHeight = tuning::rasterTileHeight;
static_assert(tileWidth <= maxRowPixels);

struct TileRect {
  int x0, y0, x1, y1;  // inclusive
};

class TileBins {
 public:
  TileBins(const PixelBounds& bounds, std::span<const SetupTriangle* const> triangles);

  // The tiles that hold at least one triangle, in row-major order.
  std::span<const int> occupiedTiles() const { return occupied_; }
  TileRect rect(int tile) const;
  // Indices into the triangles, in submission order.
  std::span<const std::uint32_t> triangles(int tile) const;

 private:
  int firstTileX(const SetupTriangle& t) const { return (t.minX - bounds_.minX) / tileWidth; }
  int lastTileX(const SetupTriangle& t) const { return (t.maxX - bounds_.minX) / tileWidth; }
  int firstTileY(const SetupTriangle& t) const { return (t.minY - bounds_.minY) / tileHeight; }
  int lastTileY(const SetupTriangle& t) const { return (t.maxY - bounds_.minY) / tileHeight; }

  PixelBounds bounds_;
  int tilesX_ = 0;
  int tilesY_ = 0;
  std::vector<std::uint32_t> starts_;   // per tile, into indices_; one more entry at the end
  std::vector<std::uint32_t> indices_;  // the tiles' lists one after another
  std::vector<int> occupied_;
};

}  // namespace softgpu
