/*
 * Tests the BMP decoder with files built byte by byte in memory and with fixture files made by
 * ImageMagick. The in-memory tests start from one valid 24-bit file and vary its pixels, cut it
 * short or overwrite one header field. Accepted input is compared as top-down BGRA pixels, while
 * refused input is turned into its error text, so that a test can tell why it was refused and not
 * merely that it was.
 */
#include "content/bmp_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_error.h"

namespace content {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes little-endian, so 1036 (0x040c) becomes 0c 04 00 00. The four bytes from `at` must
// already exist, because the string is not grown.
void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  }
}

// A 24-bit uncompressed file with the 40-byte info header; pixelBytes are stored as given.
std::string bmpFile(std::int32_t width, std::int32_t height, const std::vector<int>& pixelBytes) {
  // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay zero,
  // among them the compression method at offset 30.
  std::string bytes(54, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  putU32(bytes, 2, static_cast<std::uint32_t>(54 + pixelBytes.size()));
  putU32(bytes, 10, 54);
  putU32(bytes, 14, 40);
  putU32(bytes, 18, static_cast<std::uint32_t>(width));
  // A negative height wraps to its two's complement bits: -2 is stored as 0xfffffffe.
  putU32(bytes, 22, static_cast<std::uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  for (const int b : pixelBytes) {
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

BmpImage decodeBytes(const std::string& bytes) {
  std::istringstream input(bytes);
  return decodeBmp(input);
}

// Returns the ContentError text, or "accepted" when decoding succeeds. Any other exception type
// passes through and fails the test.
std::string rejectionOf(const std::string& bytes) {
  try {
    decodeBytes(bytes);
  } catch (const ContentError& error) {
    return error.what();
  }
  return "accepted";
}

std::string fixture(const std::string& name) {
  std::ifstream input(std::string(GLOWROOM_CONTENT_FIXTURES) + "/bmp/" + name, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a file that does not open is
  // reported here and yields an empty string.
  EXPECT_TRUE(input.is_open()) << name;
  std::ostringstream bytes;
  bytes << input.rdbuf();
  return bytes.str();
}

TEST(DecodeBmp, PixelTriplesBecomeOpaqueBgraTexels) {
  const BmpImage image = decodeBytes(bmpFile(2, 1, {10, 20, 30, 40, 50, 60, 0, 0}));
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_THAT(image.pixels, ElementsAre(10, 20, 30, 255, 40, 50, 60, 255));
}

TEST(DecodeBmp, PositiveHeightStoresTheBottomRowFirst) {
  // One pixel per row: each row is padded from 3 to 4 bytes.
  const BmpImage image = decodeBytes(bmpFile(1, 2, {1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_THAT(image.pixels, ElementsAre(4, 5, 6, 255, 1, 2, 3, 255));
}

TEST(DecodeBmp, NegativeHeightStoresTheTopRowFirst) {
  const BmpImage image = decodeBytes(bmpFile(1, -2, {1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(image.height, 2u);
  EXPECT_THAT(image.pixels, ElementsAre(1, 2, 3, 255, 4, 5, 6, 255));
}

TEST(DecodeBmp, TheShowsTextureSizeGivesFullRows) {
  const std::vector<int> pixels(3 * 1024 * 1024, 7);
  const BmpImage image = decodeBytes(bmpFile(1024, 1024, pixels));
  EXPECT_EQ(image.pixels.size(), 1024u * 4096u);
}

TEST(DecodeBmp, EveryTruncationIsRejected) {
  // A row of 3 pixels takes 9 bytes padded to 12, so two rows need the 24 bytes given and the
  // whole file has 78.
  const std::string whole = bmpFile(3, 2, std::vector<int>(24, 9));
  // Shows that the uncut file is valid, so each rejection in the loop comes from the missing bytes
  // alone.
  ASSERT_EQ(rejectionOf(whole), "accepted");
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_THAT(rejectionOf(whole.substr(0, size)), HasSubstr("truncated")) << size << " bytes";
  }
}

struct Rejection {
  const char* name;
  std::size_t offset;  // header byte to overwrite
  std::uint32_t value;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Rejection& c, std::ostream* out) {
  *out << c.name;
}

class DecodeBmpRejects : public ::testing::TestWithParam<Rejection> {};

TEST_P(DecodeBmpRejects, ClearMessage) {
  std::string bytes = bmpFile(2, 2, std::vector<int>(16, 1));
  // Offset 0 selects the signature case: only the first letter changes, and the row's value is
  // ignored.
  if (GetParam().offset == 0) {
    bytes[0] = 'P';
  } else {
    putU32(bytes, GetParam().offset, GetParam().value);
  }
  EXPECT_THAT(rejectionOf(bytes), HasSubstr(GetParam().message));
}

// 0xfffffffe reads as width -2. 0x80000000 is the lowest 32-bit height, whose magnitude does not
// fit in a signed 32-bit integer. The names become test name suffixes, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Header, DecodeBmpRejects,
    ::testing::Values(Rejection{"Signature", 0, 0, "no \"BM\" signature"},
                      Rejection{"PixelsElsewhere", 10, 60, "pixel data at offset 60"},
                      Rejection{"LargerHeader", 14, 108, "info header of 108 bytes"},
                      Rejection{"ThirtyTwoBits", 28, 32, "32 bits per pixel"},
                      Rejection{"Compressed", 30, 1, "compressed (method 1)"},
                      Rejection{"ZeroWidth", 18, 0, "has no pixels"},
                      Rejection{"NegativeWidth", 18, 0xfffffffe, "has no pixels"},
                      Rejection{"ZeroHeight", 22, 0, "has no pixels"},
                      Rejection{"HugeWidth", 18, 0x7fffffff, "exceeds the largest side 16384"},
                      Rejection{"HugeTopDown", 22, 0x80000000, "exceeds the largest side 16384"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// Pixel (x, y) of the ImageMagick fixtures, y from the top (see make_fixtures.sh).
std::vector<std::uint8_t> fixturePattern() {
  // Each channel depends on the position, so swapped channels, flipped rows or a wrong stride
  // change the result. Pixel (4, 2) is 97, 102, 41, 255.
  std::vector<std::uint8_t> bgra;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      bgra.insert(bgra.end(), {static_cast<std::uint8_t>(20 * x + 7 * y + 3),
                               static_cast<std::uint8_t>(50 * y + 2),
                               static_cast<std::uint8_t>(10 * x + 1), 255});
    }
  }
  return bgra;
}

TEST(BmpFromImageMagick, PaddedRowsBottomUpAndTopDown) {
  // A row of 5 pixels is 15 bytes plus one of padding. Both row orders must decode to the same
  // top-down picture.
  for (const char* name : {"rgb24_5x3.bmp", "rgb24_5x3_topdown.bmp"}) {
    const BmpImage image = decodeBytes(fixture(name));
    EXPECT_EQ(image.width, 5u) << name;
    EXPECT_EQ(image.height, 3u) << name;
    EXPECT_EQ(image.pixels, fixturePattern()) << name;
  }
}

TEST(BmpFromImageMagick, OtherFormsAreRefused) {
  EXPECT_THAT(rejectionOf(fixture("rgba32_5x3.bmp")), HasSubstr("32 bits per pixel"));
  EXPECT_THAT(rejectionOf(fixture("rle8_5x3.bmp")), HasSubstr("compressed"));
  EXPECT_THAT(rejectionOf(fixture("v5header_5x3.bmp")), HasSubstr("info header of 124 bytes"));
}

}  // namespace
}  // namespace content
