/*
 * Lays the bitmap out by appending bytes in file order: both headers first, then the pixel rows.
 * put32 goes through put16 and emits low bytes first, so the result is little-endian whatever the
 * host.
 */
#include "assets/model/bmp_writer.h"

namespace model {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const RgbImage& image) {
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  // Rounds the row up to a multiple of 4: width 5 has 15 bytes, and (15 + 3) / 4 * 4 gives 16.
  const std::uint32_t rowSize = (3 * width + 3) / 4 * 4;
  const std::uint32_t pixelBytes = rowSize * height;
  std::vector<std::uint8_t> out;
  out.reserve(bmpHeaderSize + pixelBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  put32(out, bmpHeaderSize + pixelBytes);
  put32(out, 0);  // reserved
  put32(out, bmpHeaderSize);
  // Info header: positive height, so rows are stored bottom-up.
  put32(out, 40);
  put32(out, width);
  put32(out, height);
  put16(out, 1);   // planes
  put16(out, 24);  // bits per pixel
  put32(out, 0);   // no compression
  put32(out, pixelBytes);
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, 0);  // palette colours
  put32(out, 0);  // important colours
  // The test runs before the decrement, so the unsigned row goes from height - 1 down to 0 and a
  // height of 0 writes no rows.
  for (std::uint32_t row = height; row-- > 0;) {
    const std::uint8_t* texel = &image.rgb[3 * static_cast<std::size_t>(row) * width];
    for (std::uint32_t x = 0; x < width; ++x, texel += 3) {
      out.push_back(texel[2]);
      out.push_back(texel[1]);
      out.push_back(texel[0]);
    }
    out.resize(out.size() + rowSize - 3 * width, 0);
  }
  return out;
}

}  // namespace model
