#pragma once
// Draws a triangle list of shaded vertices: clipping, setup, binning into tiles of the target,
// and rasterisation of the tiles spread over all cores. Every pixel is produced by one task,
// which visits the triangles of its tile in submission order, so the picture does not depend
// on the thread count.

#include <cstdint>
#include <span>

#include "softgpu/shading/program.h"
#include "softgpu/raster/raster_state.h"

namespace softgpu {

// `corners` holds three indices into the shaded `vertices` per triangle.
void drawTriangleList(const RasterState& state, std::span<const VertexOutput> vertices,
                      std::span<const std::uint32_t> corners);

struct TriangleList {
  const RasterState* state;
  std::span<const VertexOutput> vertices;
  std::span<const std::uint32_t> corners;
};

// Draws the lists, which share targets, viewport and scissor, with the pixels they give when
// drawn one after the other; set-up and rasterisation each spread over the cores once for
// all of them.
void drawTriangleLists(std::span<const TriangleList> lists);

// Which form of the pixel programs the rasterizer runs: the row form of the programs that
// have one (the normal case), or the per-pixel reference form of every program, which tests
// select to compare the two. Applies to draws started after the call.
enum class PixelProgramForm { ROWS_WHERE_AVAILABLE, PER_PIXEL };
void setPixelProgramForm(PixelProgramForm form);
PixelProgramForm pixelProgramForm();

// Which form of the rasterizer's own work runs: the fast one (runs of draws queued and
// rasterised together, short cuts that give the same values), or the straightforward one,
// which tests select to compare the two. Applies to draws started after the call.
enum class RasterizerForm { FAST, STRAIGHTFORWARD };
void setRasterizerForm(RasterizerForm form);
RasterizerForm rasterizerForm();

}  // namespace softgpu
