// Checks the WAVE file the build generated: its exact format, and that the piece follows
// the show (quiet while the picture is black, the beat with the first camera move,
// silence at the end) without clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "assets/music/dsp/stereo_buffer.h"
#include "assets/music/mastering/loudness.h"

namespace {

constexpr std::size_t kHeaderBytes = 44;
// At four bytes a frame this is 4,465,125 frames, or 101.25 seconds at 44,100 Hz.
constexpr std::uint32_t kDataBytes = 17'860'500;
constexpr double kRate = 44100.0;

std::uint32_t readLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | bytes.at(offset + static_cast<std::size_t>(i));
  }
  return value;
}

class GeneratedMusic : public testing::Test {
 protected:
  // Reads and decodes the file once for the whole suite. The tests share bytes_ and audio_, so
  // they must leave both unchanged.
  static void SetUpTestSuite() {
    std::ifstream file(GLOWROOM_MUSIC_FILE, std::ios::binary);
    bytes_ = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    // A file no longer than its header gives zero frames; without the comparison the unsigned
    // subtraction would wrap to a huge count.
    const std::size_t frames =
        bytes_.size() > kHeaderBytes ? (bytes_.size() - kHeaderBytes) / 4 : 0;
    audio_ = new music::StereoBuffer(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      audio_->left[i] = sampleAt(2 * i) / 32768.0f;
      audio_->right[i] = sampleAt(2 * i + 1) / 32768.0f;
    }
  }

  static void TearDownTestSuite() {
    delete audio_;
    audio_ = nullptr;
  }

  // The index counts interleaved samples, not frames: index 3 is the right sample of frame 1, at
  // byte 44 + 6 = 50. Going through int16_t restores the sign, so 0xFFFF becomes -1, and the
  // division by 32768 in the caller maps -32768 to exactly -1.0.
  static float sampleAt(std::size_t index) {
    const auto bits =
        static_cast<std::uint16_t>(readLittleEndian(bytes_, kHeaderBytes + 2 * index, 2));
    return static_cast<float>(static_cast<std::int16_t>(bits));
  }

  // RMS of both channels over [from, to) seconds, in dB of full scale.
  static double levelDb(double from, double to) {
    const auto first = static_cast<std::size_t>(from * kRate);
    const auto last = std::min(static_cast<std::size_t>(to * kRate), audio_->frames());
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
      sum += audio_->left[i] * audio_->left[i] + audio_->right[i] * audio_->right[i];
    }
    // Ten times the logarithm of the mean square equals twenty times that of the RMS. The divisor
    // counts both channels, so first must stay below last. The floor of 1e-20 makes digital
    // silence read -200 dB instead of minus infinity.
    return 10.0 * std::log10(std::max(sum / (2.0 * static_cast<double>(last - first)), 1e-20));
  }

  static std::vector<std::uint8_t> bytes_;
  static music::StereoBuffer* audio_;
};

std::vector<std::uint8_t> GeneratedMusic::bytes_;
music::StereoBuffer* GeneratedMusic::audio_ = nullptr;

struct HeaderField {
  const char* name;
  std::size_t offset;
  int size;
  std::uint32_t expected;
};

TEST_F(GeneratedMusic, FileIsHeaderAndExactSampleData) {
  EXPECT_EQ(bytes_.size(), kHeaderBytes + kDataBytes);
}

TEST_F(GeneratedMusic, HeaderDescribesSixteenBitStereoPcm) {
  // A shorter file would make the reads below throw from at().
  ASSERT_GE(bytes_.size(), kHeaderBytes);
  // Copies the characters in memory order, which on a little-endian machine gives the number
  // readLittleEndian finds in the file: "RIFF" is 0x46464952 both ways.
  const auto tag = [](const char* text) {
    std::uint32_t value = 0;
    std::memcpy(&value, text, 4);
    return value;
  };
  // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the data. The byte
  // rate is 44,100 frames of 4 bytes.
  const HeaderField fields[] = {
      {"RIFF tag", 0, 4, tag("RIFF")}, {"RIFF size", 4, 4, 36 + kDataBytes},
      {"WAVE tag", 8, 4, tag("WAVE")}, {"fmt tag", 12, 4, tag("fmt ")},
      {"fmt size", 16, 4, 16},         {"format tag", 20, 2, 1},
      {"channels", 22, 2, 2},          {"sample rate", 24, 4, 44100},
      {"byte rate", 28, 4, 176400},    {"block align", 32, 2, 4},
      {"bits per sample", 34, 2, 16},  {"data tag", 36, 4, tag("data")},
      {"data size", 40, 4, kDataBytes}};
  for (const HeaderField& field : fields) {
    EXPECT_EQ(readLittleEndian(bytes_, field.offset, field.size), field.expected) << field.name;
  }
}

TEST_F(GeneratedMusic, PeaksStayBelowMinusOneDecibel) {
  // About 0.891 of full scale. The lower bound of 0.5 after the loop also fails an empty or nearly
  // silent file, which would pass the ceiling alone.
  const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
  float peak = 0.0f;
  for (std::size_t i = 0; i < audio_->frames(); ++i) {
    peak = std::max({peak, std::abs(audio_->left[i]), std::abs(audio_->right[i])});
  }
  EXPECT_LE(peak, ceiling);
  EXPECT_GT(peak, 0.5f);
}

TEST_F(GeneratedMusic, LoudnessIsNearMinusSixteenLufs) {
  EXPECT_NEAR(music::integratedLoudness(*audio_), -16.0, 1.0);
}

TEST_F(GeneratedMusic, StaysQuietWhileThePictureFadesIn) {
  // The openings are compared with the main part of the piece, so a change of overall gain does
  // not affect the result.
  const double body = levelDb(16.0, 86.0);
  EXPECT_LT(levelDb(0.0, 4.0), body - 30.0);
  EXPECT_LT(levelDb(4.0, 8.0), body - 15.0);
}

// The kick arrives when the camera starts to move: the low band jumps at 15.6 s.
TEST_F(GeneratedMusic, BeatArrivesWithTheFirstCameraMove) {
  double state = 0.0;
  std::vector<double> low(audio_->frames());
  // The coefficient of a one-pole low-pass at 120 Hz, about 0.017: each frame moves state by that
  // fraction of its distance to the mono mix, which lets the bass through and damps what lies
  // above.
  const double coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 120.0 / kRate);
  for (std::size_t i = 0; i < low.size(); ++i) {
    state += coefficient * (0.5 * (audio_->left[i] + audio_->right[i]) - state);
    low[i] = state;
  }
  const auto energy = [&](double from, double to) {
    double sum = 0.0;
    for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate);
         ++i) {
      sum += low[i] * low[i];
    }
    return sum;
  };
  // Both windows last 1.95 seconds, so their sums compare directly without dividing by length. The
  // gap from 15.55 to 15.6 keeps the onset out of the earlier one. A rise of 10 dB means ten times
  // the energy.
  const double before = energy(13.6, 15.55);
  const double after = energy(15.6, 17.55);
  EXPECT_GT(10.0 * std::log10(after / std::max(before, 1e-12)), 10.0);
}

TEST_F(GeneratedMusic, HasFadedToSilenceByTheEnd) {
  EXPECT_LT(levelDb(100.75, 101.0), levelDb(16.0, 86.0) - 40.0);
  // Frame 4,454,100, which leaves 11,025 frames to the end. They must be exactly zero, not merely
  // quiet.
  const auto lastQuarterSecond = static_cast<std::size_t>(101.0 * kRate);
  for (std::size_t i = lastQuarterSecond; i < audio_->frames(); ++i) {
    ASSERT_EQ(audio_->left[i], 0.0f) << "frame " << i;
    ASSERT_EQ(audio_->right[i], 0.0f) << "frame " << i;
  }
}

TEST_F(GeneratedMusic, IsRealStereo) {
  double mid = 0.0;
  double side = 0.0;
  for (std::size_t i = 0; i < audio_->frames(); ++i) {
    mid += std::pow(audio_->left[i] + audio_->right[i], 2.0f);
    side += std::pow(audio_->left[i] - audio_->right[i], 2.0f);
  }
  // The difference between the channels must carry over a hundredth of the power of their sum.
  // Identical channels give a side of zero, whose logarithm is minus infinity, and fail.
  EXPECT_GT(10.0 * std::log10(side / mid), -20.0);
}

}  // namespace
