#pragma once
// Shades and stores the pixels of one triangle inside one rectangle of the target, a row run
// at a time: the interpolated inputs of the run, the depth test, the pixel program (its row
// form or the per-pixel reference form), the depth write and the blend into the target.

#include "softgpu/raster/raster_state.h"
#include "softgpu/raster/tile_bins.h"
#include "softgpu/raster/triangle_setup.h"
#include "softgpu/shading/program.h"

namespace softgpu {

class TileRasterizer {
 public:
  // `drawState` is the program's prepared state when `useRows` is set, else unused. `fast`
  // chooses the short cuts that give the same pixels (rasterizerForm()).
  TileRasterizer(const RasterState& state, bool useRows, const void* drawState, bool fast);

  // `row` is scratch space of the calling task.
  void draw(const SetupTriangle& t, const TileRect& rect, PixelRow& row) const;

  // Asks the caches for the rectangle's depth and target texels, which the triangles of a
  // tile then find there instead of waiting for each row in turn.
  void prefetch(const TileRect& rect) const;

 private:
  // Fills row with the depths of pixels first.. of row y and flags those that pass the depth
  // test; returns how many do. The other inputs are filled in only when some do.
  int interpolate(const SetupTriangle& t, int first, int y, const float* depthRow, PixelRow& row,
                  bool* written) const;
  // interpolate for short runs: all of a pixel's inputs in one pass over the run.
  int interpolateShort(const SetupTriangle& t, int first, int y, const float* depthRow,
                       PixelRow& row, bool* written) const;
  // interpolate for a triangle at depth +0 throughout, one clip w, whose varyings the row
  // form reads at the first pixel alone (a full-screen pass): the same inputs without
  // stepping the weights along the run.
  int interpolateFlat(const SetupTriangle& t, int first, int y, const float* depthRow,
                      PixelRow& row, bool* written) const;
  // Flags the run's pixels whose depths pass the test against depthRow (every pixel without a
  // depth buffer); returns how many do.
  int depthTest(const PixelRow& row, int first, const float* depthRow, bool* written) const;
  void shade(const PixelRow& row, const bool* written, float* rgba) const;
  // `written` null: every pixel of the run.
  void mergeSpan(int x0, int y, int count, const float* colors, const bool* written) const;
  float* depthRowAt(int y) const;

  const RasterState& state_;
  const RasterProgram& program_;
  const RenderTargetBlendDesc& blend_;
  const DepthStencilDesc& depthStencil_;
  float minDepth_;
  float maxDepth_;
  bool sourceOver_;
  bool halfSourceOver_;  // the source-over blend into half floats in one pass (F16C)
  bool fast_;
  bool useRows_;
  const void* drawState_;
  // The varyings interpolated for every pixel of a run, and whether the first pixel's are
  // filled in on their own (the row form reads no others).
  int steppedVaryings_;
  bool firstVaryingsOnly_;
};

}  // namespace softgpu
