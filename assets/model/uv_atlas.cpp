/*
 * Converts between atlas pixels, island coordinates and OBJ texture coordinates. Both linear
 * mappings inset the same table rectangle by the same margin, so they agree on where a point lies;
 * the polar pair works in island coordinates alone.
 */
#include "assets/model/uv_atlas.h"

#include <array>
#include <cmath>

namespace model {
namespace {

// Bigger islands for the parts the camera sees large: the shell from above and the plinth.
constexpr std::array<PixelRect, islandCount> rects = {{
    {0, 0, 512, 512},       // carapace
    {768, 384, 896, 512},   // plastron
    {512, 0, 1024, 256},    // head
    {896, 384, 1024, 512},  // eye
    {768, 256, 896, 384},   // neck
    {512, 256, 768, 512},   // leg
    {896, 256, 1024, 384},  // tail
    {0, 512, 1024, 1024},   // plinth
}};

}  // namespace

PixelRect islandRect(Island island) {
  // Indexed by enum value, so the table's rows must keep the order of Island.
  return rects[static_cast<int>(island)];
}

Vec2 islandCoordOfPixel(Island island, double px, double py) {
  const PixelRect r = islandRect(island);
  const double width = r.x1 - r.x0 - 2 * islandMargin;
  const double height = r.y1 - r.y0 - 2 * islandMargin;
  // Not clamped: margin pixels fall outside [0, 1], so px = 896 in Eye gives -4 / 120.
  return {(px - r.x0 - islandMargin) / width, (py - r.y0 - islandMargin) / height};
}

Vec2 objTexcoord(Island island, Vec2 st) {
  const PixelRect r = islandRect(island);
  const double px = r.x0 + islandMargin + st.x * (r.x1 - r.x0 - 2 * islandMargin);
  const double py = r.y0 + islandMargin + st.y * (r.y1 - r.y0 - 2 * islandMargin);
  return {px / textureSize, 1.0 - py / textureSize};
}

Vec2 polarIslandPoint(double radius, double angle) {
  return {0.5 + 0.5 * radius * std::cos(angle), 0.5 + 0.5 * radius * std::sin(angle)};
}

void polarFromIslandPoint(Vec2 st, double& radius, double& angle) {
  const double dx = 2.0 * (st.x - 0.5);
  const double dy = 2.0 * (st.y - 0.5);
  radius = std::sqrt(dx * dx + dy * dy);
  // Angles come back within [-pi, pi]: 3pi/2 returns as -pi/2. Island corners give radii above 1.
  angle = std::atan2(dy, dx);
}

}  // namespace model
