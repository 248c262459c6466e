// The BMP reader on any bytes: it decodes them or refuses them with a ContentError, and an
// image it decodes has the size its header declares, four bytes per texel, alpha 255.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "content/bmp_reader.h"
#include "content/content_error.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::int32_t readI32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  content::BmpImage image;
  try {
    image = content::decodeBmp(input);
  } catch (const content::ContentError&) {
    return 0;
  }
  FUZZ_CHECK(size >= 54);
  const std::int64_t declaredWidth = readI32(data + 18);
  const std::int64_t declaredHeight = std::llabs(readI32(data + 22));
  FUZZ_CHECK(image.width == declaredWidth && image.height == declaredHeight);
  FUZZ_CHECK(image.width >= 1 && image.width <= content::bmpMaxSide);
  FUZZ_CHECK(image.height >= 1 && image.height <= content::bmpMaxSide);
  FUZZ_CHECK(image.pixels.size() == std::size_t{4} * image.width * image.height);
  // Every stored row, padded to 4 bytes, came from the input.
  const std::size_t storedRow = (3 * std::size_t{image.width} + 3) & ~std::size_t{3};
  FUZZ_CHECK(54 + storedRow * (image.height - 1) + 3 * std::size_t{image.width} <= size);
  for (std::size_t texel = 3; texel < image.pixels.size(); texel += 4) {
    FUZZ_CHECK(image.pixels[texel] == 255);
  }
  return 0;
}
