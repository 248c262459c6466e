#pragma once
// What rasterising a draw needs once per draw: the pixel rectangle it may touch, and its tile
// rasterizer with the pixel program's per-draw state prepared.

#include <cstddef>

#include "softgpu/raster/raster_state.h"
#include "softgpu/raster/tile_rasterizer.h"
#include "softgpu/raster/triangle_setup.h"
#include "softgpu/shading/program.h"

namespace softgpu {

// Viewport, scissor and targets together.
PixelBounds drawBounds(const RasterState& state);

// The program's row form, when it has one and pixelProgramForm() asks for rows, with its
// per-draw state prepared (and released when the draw is done); else its per-pixel form.
class PreparedDraw {
 public:
  explicit PreparedDraw(const RasterState& state);
  ~PreparedDraw();
  PreparedDraw(const PreparedDraw&) = delete;
  PreparedDraw& operator=(const PreparedDraw&) = delete;

  const TileRasterizer& rasterizer() const { return rasterizer_; }

 private:
  alignas(64) std::byte drawState_[maxDrawStateSize];  // the rasterizer points here
  const void* prepared_;                               // drawState_ once prepared, else null
  ReleaseFunction release_;
  TileRasterizer rasterizer_;
};

}  // namespace softgpu
