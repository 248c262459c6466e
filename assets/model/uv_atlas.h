#pragma once
// The texture atlas shared by the model and its painter: one island per part of the
// statue, each a rectangle of the 1024 x 1024 image. Texture coordinates stay a few texels
// inside their rectangle, and the painter fills that margin like the island itself, so
// linear filtering never picks up a neighbouring island.

#include "assets/model/vec.h"

namespace model {

inline constexpr int textureSize = 1024;
inline constexpr int islandMargin = 4;

enum class Island { Carapace, Plastron, Head, Eye, Neck, Leg, Tail, Plinth };
inline constexpr int islandCount = 8;

// Pixel rectangle, x to the right and y down from the image's top-left corner; the end
// coordinates are exclusive.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

PixelRect islandRect(Island island);

// Island coordinates (s, t) run over [0, 1] inside the margin, s to the right, t down.
Vec2 islandCoordOfPixel(Island island, double px, double py);

// The OBJ texture coordinate of an island point: u to the right, v up from the image's
// bottom row (the show's reader turns v into 1 - v, a top-down image row).
Vec2 objTexcoord(Island island, Vec2 st);

// Polar islands wrap a dome around its pole: the pole at the centre, the rim on the
// inscribed circle; the angle is measured from +s towards +t.
Vec2 polarIslandPoint(double radius, double angle);
void polarFromIslandPoint(Vec2 st, double& radius, double& angle);

}  // namespace model
