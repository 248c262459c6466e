/*
 * Builds a small WAVE image in memory, cuts tracks out of it with musicTrack and reads them back
 * through platform::checkWaveImage. Each sample's value is its position in the music, so an
 * expected track is a plain list of numbers, with 0 for silence. Unreadable music has to end in an
 * exception.
 */
#include "tools/capture/music_track.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wave_image.h"

namespace capture {
namespace {

// A 16-bit stereo WAVE image at 10 sample frames per second whose samples count up from 1.
std::vector<std::byte> countingMusic(int frames) {
  std::string data;
  for (int i = 0; i < frames * 2; ++i) {
    // Both channels of a sample frame get the same value: 20 frames hold 1 to 20, low byte first.
    const auto value = static_cast<std::uint16_t>(i / 2 + 1);
    data.push_back(static_cast<char>(value & 0xff));
    data.push_back(static_cast<char>(value >> 8));
  }
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
  };
  // The size after RIFF leaves out the first 8 of the 44 header bytes, hence 36 plus the data. 40
  // bytes per second is 10 frames of 4 bytes.
  const std::string image = "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                            le(2, 2) + le(10, 4) + le(40, 4) + le(4, 2) + le(16, 2) + "data" +
                            le(data.size(), 4) + data;
  std::vector<std::byte> bytes(image.size());
  std::memcpy(bytes.data(), image.data(), image.size());
  return bytes;
}

// The first channel of each sample frame of a track.
std::vector<int> leftSamples(const std::string& track) {
  std::vector<std::byte> bytes(track.size());
  std::memcpy(bytes.data(), track.data(), track.size());
  const platform::WaveCheck check = platform::checkWaveImage(bytes);
  EXPECT_TRUE(check.playable()) << check.problem;
  std::vector<int> samples;
  for (std::size_t at = check.format.dataOffset;
       at + 4 <= check.format.dataOffset + check.format.dataSize; at += 4) {
    // Through unsigned char, as a signed char of 0x80 or more would spread its sign over the upper
    // bits.
    samples.push_back(static_cast<unsigned char>(track[at]) |
                      static_cast<unsigned char>(track[at + 1]) << 8);
  }
  return samples;
}

TEST(MusicTrack, StartsAtTheFirstFrameAndIsPaddedWithSilencePastTheMusicsEnd) {
  const std::vector<std::byte> music = countingMusic(20);  // two seconds
  // 0.5 s skips 5 frames, so the track starts at 6.
  EXPECT_EQ(leftSamples(musicTrack(music, 0.5, 1.0)),
            (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(leftSamples(musicTrack(music, 1.7, 0.6)), (std::vector<int>{18, 19, 20, 0, 0, 0}));
  EXPECT_EQ(leftSamples(musicTrack(music, 2.5, 0.3)), (std::vector<int>{0, 0, 0}));
}

TEST(MusicTrack, RefusesMusicItCannotRead) {
  const std::vector<std::byte> broken(12, std::byte{0});
  EXPECT_THROW(musicTrack(broken, 0.0, 1.0), std::runtime_error);
}

}  // namespace
}  // namespace capture
