/*
 * Fills the atlas island by island: each texel centre is mapped to island coordinates, coloured by
 * that island's painter and stored as three bytes. Texels outside the island rectangles keep their
 * initial black.
 */
#include "assets/model/texture_painter.h"

#include <array>
#include <cmath>

#include "assets/model/island_painters.h"

namespace model {
namespace {

using Painter = Rgb (*)(Vec2);

// In the order of Island.
constexpr std::array<Painter, islandCount> painters = {
    paintCarapace, paintPlastron, paintHead, paintEye, paintNeck, paintLeg, paintTail, paintPlinth,
};

std::uint8_t toByte(double value) {
  // Painters can overshoot 1 when they scale a colour: 1.2 would give 306 and wrap to 50 in a
  // byte, so the clamp comes first.
  return static_cast<std::uint8_t>(std::lround(clamp01(value) * 255.0));
}

void paintIsland(RgbImage& image, Island island) {
  const PixelRect r = islandRect(island);
  const Painter painter = painters[static_cast<int>(island)];
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      const Rgb colour = painter(islandCoordOfPixel(island, x + 0.5, y + 0.5));
      std::uint8_t* texel = &image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)];
      texel[0] = toByte(colour.r);
      texel[1] = toByte(colour.g);
      texel[2] = toByte(colour.b);
    }
  }
}

}  // namespace

RgbImage paintTexture() {
  RgbImage image{textureSize, textureSize,
                 std::vector<std::uint8_t>(3 * textureSize * textureSize, 0)};
  for (int i = 0; i < islandCount; ++i) {
    paintIsland(image, static_cast<Island>(i));
  }
  return image;
}

}  // namespace model
