// Checks the BMP file the build generated: the header fields of an uncompressed 24-bit
// bottom-up 1024 x 1024 bitmap, and that the show's reader sees the painted atlas the
// right way up and in the right colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets/model/texture_painter.h"
#include "content/bmp_reader.h"

namespace {

constexpr std::uint32_t side = 1024;
// A row takes 1024 * 3 = 3072 bytes, already a multiple of four, so the format's row padding adds
// nothing and the total is 3,145,728.
constexpr std::uint32_t pixelBytes = side * side * 3;

std::vector<std::uint8_t> readTextureFile() {
  std::ifstream file(GLOWROOM_TEXTURE_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Starts at the last byte and shifts towards the first, so the bytes 00 04 00 00 give 1024. The
// checked at() throws on a truncated file, which fails the test instead of reading past the end.
std::uint32_t readLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | bytes.at(offset + static_cast<std::size_t>(i));
  }
  return value;
}

struct HeaderField {
  const char* name;
  std::size_t offset;
  int size;
  std::uint32_t expected;
};

void PrintTo(const HeaderField& field, std::ostream* out) {
  *out << field.name;
}

class TextureHeader : public testing::TestWithParam<HeaderField> {};

TEST_P(TextureHeader, HasTheField) {
  const HeaderField field = GetParam();
  EXPECT_EQ(readLittleEndian(readTextureFile(), field.offset, field.size), field.expected);
}

// 'B' | ('M' << 8) is the pair of letters as a little-endian number, 0x4D42. A positive height is
// what marks the rows as stored bottom-up; a top-down bitmap would have a negative one.
INSTANTIATE_TEST_SUITE_P(
    GeneratedTexture, TextureHeader,
    testing::Values(HeaderField{"signature", 0, 2, 'B' | ('M' << 8)},
                    HeaderField{"file_size", 2, 4, 54 + pixelBytes},
                    HeaderField{"reserved", 6, 4, 0}, HeaderField{"pixel_offset", 10, 4, 54},
                    HeaderField{"info_size", 14, 4, 40}, HeaderField{"width", 18, 4, side},
                    HeaderField{"height_bottom_up", 22, 4, side}, HeaderField{"planes", 26, 2, 1},
                    HeaderField{"bits", 28, 2, 24}, HeaderField{"compression", 30, 4, 0},
                    HeaderField{"image_size", 34, 4, pixelBytes},
                    HeaderField{"palette_colours", 46, 4, 0}),
    [](const testing::TestParamInfo<HeaderField>& param) { return param.param.name; });

TEST(GeneratedTexture, FileEndsWithThePixels) {
  EXPECT_EQ(readTextureFile().size(), 54u + pixelBytes);
}

TEST(GeneratedTexture, ShowReaderSeesThePaintedAtlasUpright) {
  std::ifstream file(GLOWROOM_TEXTURE_FILE, std::ios::binary);
  const content::BmpImage decoded = content::decodeBmp(file);
  const model::RgbImage painted = model::paintTexture();
  // The loop below indexes both images by side, so a wrong size has to end the test here.
  ASSERT_EQ(decoded.width, side);
  ASSERT_EQ(decoded.height, side);
  std::size_t mismatches = 0;
  for (std::size_t texel = 0; texel < std::size_t{side} * side; ++texel) {
    const std::uint8_t* bgra = &decoded.pixels[4 * texel];
    const std::uint8_t* rgb = &painted.rgb[3 * texel];
    // The decoded texels are in BGRA order and the painted ones in RGB, hence the crossed indices
    // 0 and 2; alpha must be opaque. The whole condition adds 0 or 1, so a texel counts once
    // however many channels differ, and one check after the loop replaces up to a million failure
    // messages.
    mismatches += bgra[0] != rgb[2] || bgra[1] != rgb[1] || bgra[2] != rgb[0] || bgra[3] != 255;
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
