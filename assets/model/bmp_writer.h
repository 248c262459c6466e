#pragma once
// Encodes an image as an uncompressed 24-bit Windows bitmap: a 14-byte file header, the
// 40-byte info header, then the rows bottom-up as B, G, R bytes, each row padded to 4 bytes.

#include <cstdint>
#include <vector>

#include "assets/model/texture_painter.h"

namespace model {

inline constexpr int bmpHeaderSize = 54;

std::vector<std::uint8_t> encodeBmp(const RgbImage& image);

}  // namespace model
