/*
 * Feeds WAVE images built in memory to checkWaveImage and looks at both outcomes: a playable
 * result with the format and the place of the samples, or a refusal with its reason. Good images
 * have tests of their own, while damaged ones are rows of a table run through a single
 * parameterised test. Most rows spoil one property of an otherwise sound image, so that the reason
 * can be pinned to it.
 */
#include "platform/wave_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/wave_builder.h"

namespace platform {
namespace {

using platform_test::WaveBuilder;
using ::testing::HasSubstr;

// The samples start at byte 44: 12 bytes of RIFF header, 24 of format chunk (8 of header and 16 of
// content) and 8 of data header. The block of 4 bytes is 2 channels of 2 bytes each.
TEST(CheckWaveImage, TheShowsFormPassesWithItsSamplesFound) {
  const std::vector<std::byte> image = platform_test::showFormWave();
  const WaveCheck check = checkWaveImage(image);
  ASSERT_TRUE(check.playable()) << check.problem;
  EXPECT_EQ(check.format.formatTag, wavePcm);
  EXPECT_EQ(check.format.channels, 2u);
  EXPECT_EQ(check.format.sampleRate, 44'100u);
  EXPECT_EQ(check.format.bitsPerSample, 16u);
  EXPECT_EQ(check.format.blockAlign, 4u);
  EXPECT_EQ(check.format.dataOffset, 12u + 24u + 8u);
  EXPECT_EQ(check.format.dataSize, 44'100u * 2u);
}

// Chunks start on even offsets, so an odd size is followed by a pad byte that the size does not
// count. LIST thus takes 8 + 5 + 1 = 14 bytes and the samples start at byte 58. The 11 sample
// bytes are odd too: without stepping over their pad byte, the walk would read the "fact" header
// one byte early.
TEST(CheckWaveImage, OtherChunksAndPadBytesAreSteppedOver) {
  // A LIST chunk of odd size with its pad byte before the samples, a "fact" chunk after.
  const std::vector<std::byte> image = WaveBuilder()
                                           .format(1, 1, 22'050, 8)
                                           .tag("LIST")
                                           .u32(5)
                                           .tag("INFOx")
                                           .fill(1)
                                           .data(11)
                                           .fill(1)
                                           .tag("fact")
                                           .u32(4)
                                           .u32(11)
                                           .riff();
  const WaveCheck check = checkWaveImage(image);
  ASSERT_TRUE(check.playable()) << check.problem;
  EXPECT_EQ(check.format.dataOffset, 12u + 24u + 14u + 8u);
  EXPECT_EQ(check.format.dataSize, 11u);
}

// The 48 data bytes are whole blocks in each case: 8 blocks of 6 bytes at 24 bits, 6 blocks of 8
// bytes at 32 bits.
TEST(CheckWaveImage, FloatAndWidePcmArePlayable) {
  for (const auto& [tag, bits] : {std::pair{wavePcm, 24}, {wavePcm, 32}, {waveIeeeFloat, 32}}) {
    const std::vector<std::byte> image =
        WaveBuilder().format(tag, 2, 48'000, static_cast<std::uint16_t>(bits)).data(48).riff();
    EXPECT_TRUE(checkWaveImage(image).playable()) << tag << " " << bits;
  }
}

// One refused image. The function builds it when the test runs, not when the table is registered,
// and problem need only be a part of the message.
struct BadImage {
  const char* name;
  std::function<std::vector<std::byte>()> make;
  const char* problem;
};

void PrintTo(const BadImage& c, std::ostream* out) {
  *out << c.name;
}

class CheckWaveImageRefuses : public ::testing::TestWithParam<BadImage> {};

TEST_P(CheckWaveImageRefuses, SayingWhy) {
  const WaveCheck check = checkWaveImage(GetParam().make());
  EXPECT_FALSE(check.playable());
  EXPECT_THAT(check.problem, HasSubstr(GetParam().problem));
  // The reason must stay on a single line.
  EXPECT_EQ(check.problem.find('\n'), std::string::npos);
}

// Works on its own copy of the image. An offset past the end throws from at() instead of writing
// outside the vector.
std::vector<std::byte> withByte(std::vector<std::byte> image, std::size_t at, std::uint8_t value) {
  image.at(at) = static_cast<std::byte>(value);
  return image;
}

// Cuts bytes off the end but leaves the RIFF and chunk sizes as they were, so they claim more than
// is left. The cut must not exceed the image's size, or the subtraction wraps around.
std::vector<std::byte> shortened(std::vector<std::byte> image, std::size_t by) {
  image.resize(image.size() - by);
  return image;
}

// Several rows also fix which fault is reported first. The A-law image has an unsupported format
// as well, yet its oversized data chunk is what gets named: that chunk starts at 12 + 8 + 18 = 38,
// and 16 bytes follow its header. An image without chunks is refused for the missing format, not
// the missing data. In RiffBeyondTheImage, 88236 is 4 + 24 + 8 + 88200, and cutting 2 bytes leaves
// 88242 in all, 88234 after the first 8.
INSTANTIATE_TEST_SUITE_P(
    Damaged, CheckWaveImageRefuses,
    ::testing::Values(
        BadImage{"Empty", [] { return std::vector<std::byte>{}; }, "not a RIFF/WAVE image"},
        BadImage{"NotRiff", [] { return withByte(platform_test::showFormWave(), 0, 'X'); },
                 "not a RIFF/WAVE image"},
        BadImage{"NotWave", [] { return withByte(platform_test::showFormWave(), 11, 'X'); },
                 "not a RIFF/WAVE image"},
        BadImage{"ALawClaimingGigabytes", platform_test::alawClaimingGigabytes,
                 "chunk \"data\" at byte 38 claims 2780168272 bytes, the RIFF chunk holds 16"},
        BadImage{"RiffBeyondTheImage", [] { return shortened(platform_test::showFormWave(), 2); },
                 "the RIFF chunk claims 88236 bytes, the 88242-byte image holds 88234"},
        BadImage{"RiffTooSmall", [] { return WaveBuilder().riffClaiming(2); },
                 "the RIFF chunk claims 2 bytes"},
        BadImage{"StrayBytes",
                 [] { return WaveBuilder().format(1, 2, 44'100, 16).data(4).fill(3).riff(); },
                 "3 stray bytes after the last chunk"},
        BadImage{"NoFormat", [] { return WaveBuilder().data(8).riff(); },
                 "\"data\" chunk comes before any \"fmt \" chunk"},
        BadImage{"NoData", [] { return WaveBuilder().format(1, 2, 44'100, 16).riff(); },
                 "no \"data\" chunk"},
        BadImage{"Nothing", [] { return WaveBuilder().riff(); }, "no \"fmt \" chunk"},
        BadImage{
            "TwoFormats",
            [] {
              // Each of the two format chunks would be accepted alone, so the refusal can only
              // come from there being two.
              return WaveBuilder().format(1, 2, 44'100, 16).format(1, 1, 8'000, 8).data(4).riff();
            },
            "more than one \"fmt \" chunk"},
        BadImage{"ShortFormat",
                 [] { return WaveBuilder().tag("fmt ").u32(14).fill(14).data(4).riff(); },
                 "the \"fmt \" chunk has 14 bytes, fewer than 16"},
        BadImage{"ALaw", [] { return WaveBuilder().format(6, 1, 8'000, 8).data(4).riff(); },
                 "format 6 with 8 bits per sample is not played"},
        BadImage{"Adpcm", [] { return WaveBuilder().format(2, 1, 8'000, 4).data(4).riff(); },
                 "format 2 with 4 bits"},
        BadImage{"Extensible",
                 [] { return WaveBuilder().format(0xfffe, 2, 44'100, 16).data(4).riff(); },
                 "format 65534"},
        BadImage{"TwelveBits", [] { return WaveBuilder().format(1, 1, 8'000, 12).data(4).riff(); },
                 "format 1 with 12 bits"},
        BadImage{"Float64", [] { return WaveBuilder().format(3, 1, 8'000, 64).data(8).riff(); },
                 "format 3 with 64 bits"},
        BadImage{"NoChannels", [] { return WaveBuilder().format(1, 0, 8'000, 16).data(4).riff(); },
                 "0 channels"},
        BadImage{"NineChannels",
                 [] { return WaveBuilder().format(1, 9, 8'000, 16).data(18).riff(); },
                 "9 channels"},
        BadImage{"RateZero", [] { return WaveBuilder().format(1, 2, 0, 16).data(4).riff(); },
                 "sample rate 0"},
        BadImage{"RateHuge",
                 [] { return WaveBuilder().format(1, 2, 0x7fffffff, 16).data(4).riff(); },
                 "sample rate 2147483647"},
        BadImage{"WrongBlockSize",
                 [] {
                   // byte 32: the block size of a format chunk that starts at byte 12
                   return withByte(WaveBuilder().format(1, 2, 44'100, 16).data(4).riff(), 32, 2);
                 },
                 "block size 2 does not match 2 channels of 16 bits"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace platform
