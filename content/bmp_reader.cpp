/*
 * Decodes a bitmap in one forward pass over the stream: the headers are read and checked, then the
 * sides, and only then are rows read and widened from three bytes per pixel to four. A failed
 * check ends in reject, which throws, so the caller never gets a partial image. Nothing seeks in
 * the stream, which is why the pixel data has to follow the headers directly.
 */
#include "content/bmp_reader.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "content/content_error.h"

namespace content {
namespace {

constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr std::uint32_t pixelDataOffset = fileHeaderSize + infoHeaderSize;

struct BmpHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Builds the value from little-endian bytes one at a time, so neither the host's byte order nor
// alignment matters: 36 00 00 00 in hex gives 54.
std::uint32_t readU32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::uint16_t readU16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

[[noreturn]] void reject(const std::string& reason) {
  throw ContentError("BMP: " + reason);
}

void readExactly(std::istream& input, unsigned char* bytes, std::size_t count, const char* what) {
  input.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
  // After a short read gcount holds the number of bytes that did arrive, so this one test covers
  // both an early end and a stream that had already failed.
  if (static_cast<std::size_t>(input.gcount()) != count) {
    reject(std::string("file is truncated in ") + what);
  }
}

BmpHeader readHeaders(std::istream& input) {
  unsigned char file[fileHeaderSize];
  readExactly(input, file, sizeof file, "the file header");
  if (file[0] != 'B' || file[1] != 'M') {
    reject("no \"BM\" signature");
  }
  unsigned char info[infoHeaderSize];
  readExactly(input, info, sizeof info, "the info header");

  const std::uint32_t headerSize = readU32(info);
  if (headerSize != infoHeaderSize) {
    reject("info header of " + std::to_string(headerSize) + " bytes; only the " +
           std::to_string(infoHeaderSize) + "-byte header is read");
  }
  const std::uint32_t compression = readU32(info + 16);
  if (compression != 0) {
    reject("compressed (method " + std::to_string(compression) + "); only uncompressed is read");
  }
  const std::uint16_t bitCount = readU16(info + 14);
  if (bitCount != 24) {
    reject(std::to_string(bitCount) + " bits per pixel; only 24 are read");
  }
  const std::uint32_t offset = readU32(file + 10);
  if (offset != pixelDataOffset) {
    reject("pixel data at offset " + std::to_string(offset) + "; it must follow the headers at " +
           std::to_string(pixelDataOffset));
  }
  // The casts bring back the sign: a top-down image of two rows stores its height as 0xFFFFFFFE,
  // which becomes -2.
  return {static_cast<std::int32_t>(readU32(info + 4)),
          static_cast<std::int32_t>(readU32(info + 8))};
}

}  // namespace

BmpImage decodeBmp(std::istream& input) {
  const BmpHeader header = readHeaders(input);
  // Widened to 64 bits first, because the absolute value of -2147483648 does not fit in 32 bits.
  const std::int64_t height = std::abs(std::int64_t{header.height});
  if (header.width <= 0 || height == 0) {
    reject("image of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels has no pixels");
  }
  // The width is known to be positive here, so its cast to unsigned keeps the value.
  if (static_cast<std::uint32_t>(header.width) > bmpMaxSide || height > bmpMaxSide) {
    reject("image of " + std::to_string(header.width) + " x " + std::to_string(height) +
           " pixels exceeds the largest side " + std::to_string(bmpMaxSide));
  }

  BmpImage image;
  image.width = static_cast<std::uint32_t>(header.width);
  image.height = static_cast<std::uint32_t>(height);
  // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, 15 + 3 = 18, and clearing the low
  // two bits gives 16. The padding byte is read with the row but never copied.
  const std::size_t storedRowSize = (3 * std::size_t{image.width} + 3) & ~std::size_t{3};
  const std::size_t rowPitch = 4 * std::size_t{image.width};
  std::vector<unsigned char> stored(storedRowSize);

  // Rows are appended in stored order, so memory only grows with bytes actually read.
  for (std::uint32_t row = 0; row < image.height; ++row) {
    readExactly(input, stored.data(), storedRowSize, "the pixel data");
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const unsigned char* bgr = stored.data() + 3 * std::size_t{x};
      image.pixels.insert(image.pixels.end(), {bgr[0], bgr[1], bgr[2], 255});
    }
  }

  // A positive height stores the bottom row first.
  if (header.height > 0) {
    // Swaps whole rows from the outside in: of 5 rows, 0 and 4 change places, then 1 and 3, and
    // row 2 stays. The height is at least 1 here, so height - 1 cannot wrap.
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(image.pixels.begin() + static_cast<std::ptrdiff_t>(top * rowPitch),
                       image.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowPitch),
                       image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom * rowPitch));
    }
  }
  return image;
}

}  // namespace content
