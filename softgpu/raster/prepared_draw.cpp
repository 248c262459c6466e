/*
 * Readies one draw for the tile rasterizer. The viewport, scissor and target sizes are intersected
 * into one inclusive pixel rectangle, and the pixel program's prepare step runs when the row form
 * is in use. The prepared bytes live inside the PreparedDraw itself, so its members must be
 * initialised in declared order: the state first, then the rasterizer that points at it.
 */
#include "softgpu/raster/prepared_draw.h"

#include <algorithm>
#include <cmath>

#include "softgpu/api/resource.h"
#include "softgpu/raster/rasterizer.h"

namespace softgpu {
namespace {

bool usesRows(const RasterProgram& program) {
  return program.row != nullptr && pixelProgramForm() == PixelProgramForm::ROWS_WHERE_AVAILABLE;
}

// Prepares the program's per-draw state into `bytes` when it runs in rows and has one; the
// state the tile rasterizer gets.
const void* prepareState(const RasterState& state, std::byte* bytes) {
  const RasterProgram& program = state.pipeline->program();
  // The null result also tells the destructor that there is nothing to release.
  if (!usesRows(program) || program.prepare == nullptr) {
    return nullptr;
  }
  program.prepare(*state.resources, bytes);
  return bytes;
}

}  // namespace

// Viewport edges round inwards: a left edge of 0.5 and a width of 10 give columns 1 to 9. With no
// target bound, width and height stay 0, so both maxima are at most -1 and the rectangle is empty.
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

// NOLINTNEXTLINE: drawState_ is written by the program's preparation, not zeroed first
PreparedDraw::PreparedDraw(const RasterState& state)
    : prepared_(prepareState(state, drawState_)),
      release_(state.pipeline->program().release),
      rasterizer_(state, usesRows(state.pipeline->program()), prepared_,
                  rasterizerForm() == RasterizerForm::FAST) {}

// Tests what was prepared rather than asking for the program form again, since that may have
// changed since construction.
PreparedDraw::~PreparedDraw() {
  if (prepared_ != nullptr && release_ != nullptr) {
    release_(drawState_);
  }
}

}  // namespace softgpu
