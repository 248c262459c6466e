/*
 * Compares two half-float pictures and sums up how far they depart from each other. For each
 * position comparePictures decodes both texels and takes their largest channel difference, which
 * either counts towards the maximum within the tolerance or makes the texel an outlier. An
 * outlier's neighbours are then searched for the other picture's value, to tell a shifted edge
 * from other departures. The surroundings of the first outlier are kept as text for describe().
 */
#include "picture_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "softgpu/memory/half.h"

namespace vulkan_test {
namespace {

std::ostream& operator<<(std::ostream& out, const core::Float4& c) {
  return out << '(' << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ')';
}

float channelDifference(float a, float b) {
  // NaN matches only NaN; against a number it counts as infinitely far, beyond any finite
  // tolerance.
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b) ? 0.0f : INFINITY;
  }
  // Without this case, subtracting equal infinities would give NaN instead of 0.
  if (a == b) {  // equal infinities included
    return 0.0f;
  }
  // 5 against 4.9 gives 0.1 / 5 = 0.02, while 0.5 against 0.4 gives 0.1, as the scale does not
  // fall below 1.
  const float scale = std::max({1.0f, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) / scale;
}

float difference(const core::Float4& a, const core::Float4& b) {
  return std::max({channelDifference(a.x, b.x), channelDifference(a.y, b.y),
                   channelDifference(a.z, b.z), channelDifference(a.w, b.w)});
}

// Whether `value` is, within the tolerance, what `picture` holds at a texel next to (x, y).
bool shownByANeighbour(const CapturedTexture& picture, int x, int y, const core::Float4& value,
                       float tolerance) {
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx;
      const int ny = y + dy;
      if ((dx != 0 || dy != 0) && nx >= 0 && ny >= 0 && nx < width && ny < height &&
          difference(texelAt(picture, nx, ny), value) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

std::string neighbourhood(const CapturedTexture& picture, int x, int y) {
  std::ostringstream text;
  for (int dy = -1; dy <= 1; ++dy) {
    text << "\n   ";
    for (int dx = -1; dx <= 1; ++dx) {
      // Clamping repeats border texels to keep the grid 3 x 3: around (0, 0), the first row and
      // column appear twice.
      const int nx = std::clamp(x + dx, 0, static_cast<int>(picture.width) - 1);
      const int ny = std::clamp(y + dy, 0, static_cast<int>(picture.height) - 1);
      text << ' ' << texelAt(picture, nx, ny);
    }
  }
  return text.str();
}

}  // namespace

core::Float4 texelAt(const CapturedTexture& picture, int x, int y) {
  std::uint16_t halves[4];
  // A texel is four halves, 8 bytes. In a picture 10 texels wide, texel (2, 1) starts at byte (1 *
  // 10 + 2) * 8 = 96. The coordinates are not checked, so callers must keep them inside the
  // picture.
  std::memcpy(halves, picture.texels.data() + (std::size_t(y) * picture.width + x) * 8, 8);
  return {softgpu::halfToFloat(halves[0]), softgpu::halfToFloat(halves[1]),
          softgpu::halfToFloat(halves[2]), softgpu::halfToFloat(halves[3])};
}

Comparison comparePictures(const CapturedTexture& expected, const CapturedTexture& actual,
                           float tolerance) {
  // texelAt() relies on this check: it assumes 8-byte texels, and the loops use the expected
  // picture's size for both.
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.format != softgpu::Format::R16G16B16A16_FLOAT ||
      actual.format != softgpu::Format::R16G16B16A16_FLOAT) {
    throw std::runtime_error("the pictures differ in size or are not 16-bit float");
  }
  Comparison result;
  for (int y = 0; y < static_cast<int>(expected.height); ++y) {
    for (int x = 0; x < static_cast<int>(expected.width); ++x) {
      const core::Float4 a = texelAt(expected, x, y);
      const core::Float4 b = texelAt(actual, x, y);
      const float d = difference(a, b);
      result.largestDifference = std::max(result.largestDifference, d);
      if (d <= tolerance) {
        result.largestWithin = std::max(result.largestWithin, d);
        continue;
      }
      // The count before the increment is 0 only at the first outlier in row order, so the costly
      // text is built once.
      if (result.outliers++ == 0) {
        result.firstOutlierX = x;
        result.firstOutlierY = y;
        result.outlierNeighbourhood = "\n  softgpu:" + neighbourhood(expected, x, y) +
                                      "\n  lavapipe:" + neighbourhood(actual, x, y);
      }
      // Both directions are tried, since the edge may have moved either way: the actual texel may
      // show a neighbour from the expected picture, or the reverse.
      if (shownByANeighbour(expected, x, y, b, tolerance) ||
          shownByANeighbour(actual, x, y, a, tolerance)) {
        ++result.edgeTexels;
      }
    }
  }
  return result;
}

std::string Comparison::describe() const {
  std::ostringstream text;
  text << "largest difference " << largestDifference << ", " << largestWithin << " apart from the "
       << outliers << " outliers (" << edgeTexels << " at an edge)";
  if (outliers > 0) {
    text << "; the first outlier at (" << firstOutlierX << ", " << firstOutlierY << ")"
         << outlierNeighbourhood;
  }
  return text.str();
}

}  // namespace vulkan_test
