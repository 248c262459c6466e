/*
 * Turns a stereo float mix into the bytes of a WAVE file and stores them. The header is built
 * first from the size of the sample data, then each frame is appended left before right, quantised
 * with noise from one seeded generator. Writing to disk is separate, so the image can be built
 * without touching a file.
 */
#include "assets/music/mastering/wave_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "assets/music/dsp/random.h"

namespace music {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint32_t kSamplesPerSecond = 44100;
constexpr std::uint16_t kBitsPerSample = 16;
// Bytes per stereo frame: 2 * 16 / 8 = 4.
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

// The array type accepts only four-letter literals; the fifth element is the terminator, which is
// not copied.
void appendTag(std::vector<std::uint8_t>& bytes, const char (&tag)[5]) {
  bytes.insert(bytes.end(), tag, tag + 4);
}

void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    // Lowest byte first, whatever the host's byte order: 44100 (0xAC44) in four bytes becomes 44
    // AC 00 00.
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

std::int16_t quantise(float sample, Random& dither) {
  // Returns before drawing any noise, so silent samples do not advance the dither sequence.
  if (sample == 0.0f) {
    return 0;
  }
  const double noise = 0.5 * (dither.bipolar() + dither.bipolar());
  const double scaled = std::round(static_cast<double>(sample) * 32767.0 + noise);
  // Noise on a sample near full scale can round past 32767; clamping first keeps the narrowing
  // cast in range.
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes) {
  std::vector<std::uint8_t> header;
  header.reserve(kWaveHeaderBytes);
  appendTag(header, "RIFF");
  // Counts what follows this field: the 44-byte header less the 8 bytes of tag and size, plus the
  // data, so 400 data bytes give 436.
  appendLittleEndian(header, 36 + dataBytes, 4);
  appendTag(header, "WAVE");
  appendTag(header, "fmt ");
  // Size of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
  appendLittleEndian(header, 16, 4);
  appendLittleEndian(header, kPcmFormat, 2);
  appendLittleEndian(header, kChannels, 2);
  appendLittleEndian(header, kSamplesPerSecond, 4);
  appendLittleEndian(header, kSamplesPerSecond * kBlockAlign, 4);
  appendLittleEndian(header, kBlockAlign, 2);
  appendLittleEndian(header, kBitsPerSample, 2);
  appendTag(header, "data");
  appendLittleEndian(header, dataBytes, 4);
  return header;
}

std::vector<std::uint8_t> encodeWave(const StereoBuffer& audio, std::uint64_t ditherSeed) {
  const auto dataBytes = static_cast<std::uint32_t>(audio.frames() * kBlockAlign);
  std::vector<std::uint8_t> bytes = waveHeader(dataBytes);
  bytes.reserve(kWaveHeaderBytes + dataBytes);
  Random dither(ditherSeed);
  for (std::size_t i = 0; i < audio.frames(); ++i) {
    for (float sample : {audio.left[i], audio.right[i]}) {
      // Going through the unsigned type keeps the two's complement bits: -2 becomes 0xFFFE and is
      // stored as FE FF.
      const auto value = static_cast<std::uint16_t>(quantise(sample, dither));
      appendLittleEndian(bytes, value, 2);
    }
  }
  return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state that the write does not clear, so this one
  // check covers both.
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace music
