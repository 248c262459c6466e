#pragma once
// Paints the statue's texture: every island of the atlas with its own painter.

#include <cstdint>
#include <vector>

namespace model {

// 8-bit R, G, B per texel, top row first.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

RgbImage paintTexture();

}  // namespace model
