#pragma once
// Reader of the show's texture: an uncompressed 24-bit Windows bitmap with the 40-byte
// info header and its pixels right after the 54 header bytes. Rows may be stored
// bottom-up (positive height) or top-down (negative height), each padded to 4 bytes.

#include <cstdint>
#include <istream>
#include <vector>

namespace content {

// Texels of 4 bytes in the order B, G, R, A (alpha 255), top row first, no row padding.
struct BmpImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The largest side accepted: the largest 2D texture side of the device.
inline constexpr std::uint32_t bmpMaxSide = 16384;

// Throws ContentError for a file that is truncated, not "BM", not 24 bits, compressed,
// with another header size or pixel offset, empty, or with a side above bmpMaxSide. Reads
// only as many bytes as the stream holds and never allocates more than it has read.
BmpImage decodeBmp(std::istream& input);

}  // namespace content
