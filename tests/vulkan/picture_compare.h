#pragma once
// Comparing softgpu's picture of a pass with lavapipe's, texel by texel.
//
// A difference is measured per channel, relative to magnitudes above 1 (targets hold values
// such as 5 or -4 from the line grid's overshooting blend): |a - b| / max(1, |a|, |b|).
//
// Two rasterizers that interpolate in a different order, or snap vertices to a different
// sub-pixel grid, put a texel whose centre lies within a rounding error of an edge on
// different sides of it: the edge of a triangle, of a face seen almost edge-on, of a depth
// tie between faces, or of a shape the pixel program decides on (a line of the grid, a
// ring). Such a texel differs by far more than any tolerance. A pass allows a few of these
// "outliers" and no more; most of them show the value a neighbouring texel has in the other
// picture, and they are counted as edge texels to say so.

#include <cstddef>
#include <string>

#include "core/types.h"
#include "draw_capture.h"

namespace vulkan_test {

struct Tolerance {
  float difference;      // largest difference allowed at a texel
  std::size_t outliers;  // texels allowed beyond it
};

struct Comparison {
  float largestDifference = 0.0f;  // over all texels
  float largestWithin = 0.0f;      // over the texels within the tolerance
  std::size_t outliers = 0;        // texels beyond the tolerance
  std::size_t edgeTexels = 0;      // outliers that show a neighbour's value
  int firstOutlierX = -1;
  int firstOutlierY = -1;
  std::string outlierNeighbourhood;  // both pictures' 3 x 3 texels around the first outlier

  bool within(const Tolerance& tolerance) const { return outliers <= tolerance.outliers; }
  std::string describe() const;
};

// Half-float texels of equal size; row 0 at the top.
Comparison comparePictures(const CapturedTexture& expected, const CapturedTexture& actual,
                           float tolerance);

core::Float4 texelAt(const CapturedTexture& picture, int x, int y);

}  // namespace vulkan_test
