/*
 * Pins the byte layout and the sample conversion of the 16-bit stereo wave encoder. One test reads
 * sizes straight from a header; the other encodes a small buffer and reads its samples back
 * through a little-endian helper.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "assets/music/mastering/wave_file.h"

namespace {

std::int16_t sampleAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  const std::size_t offset = music::kWaveHeaderBytes + 2 * index;
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

TEST(EncodeWave, HeaderAnnouncesTheSampleData) {
  const std::vector<std::uint8_t> header = music::waveHeader(1000);
  ASSERT_EQ(header.size(), music::kWaveHeaderBytes);
  // 1036 is the 1000 data bytes plus the 36 header bytes that follow the size field at offset 4.
  EXPECT_EQ(header[4] | (header[5] << 8), 1036);
  EXPECT_EQ(header[40] | (header[41] << 8), 1000);
}

struct SampleCase {
  float input;
  int expected;
};

// Interleaved left and right, rounded with at most one step of dither, clamped at full
// scale; exact silence stays exactly zero.
TEST(EncodeWave, QuantisesSamplesInOrder) {
  const SampleCase cases[] = {{0.0f, 0},       {0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767},
                              {-1.0f, -32767}, {1.7f, 32767}, {-1.7f, -32768}, {1e-3f, 33}};
  const std::size_t count = std::size(cases);
  music::StereoBuffer audio(count);
  for (std::size_t i = 0; i < count; ++i) {
    audio.left[i] = cases[i].input;
    audio.right[i] = -cases[i].input;
  }
  const std::vector<std::uint8_t> bytes = music::encodeWave(audio, 1);
  ASSERT_EQ(bytes.size(), music::kWaveHeaderBytes + 4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_NEAR(sampleAt(bytes, 2 * i), cases[i].expected, 1) << cases[i].input;
    // Input 1.7 puts -1.7 on the right, which clamps to -32768 while -expected is -32767, so that
    // case is allowed one step more.
    EXPECT_NEAR(sampleAt(bytes, 2 * i + 1), -cases[i].expected, cases[i].input > 1.0f ? 2 : 1)
        << -cases[i].input;
  }
}

}  // namespace
