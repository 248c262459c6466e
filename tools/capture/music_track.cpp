/*
 * Cuts a stretch out of a WAVE image held in memory and returns it as a complete new WAVE file in
 * a string. The image is checked first, then the times become counts of sample frames, and the
 * header, the copied samples and any padding are appended in that order. Positions are whole
 * sample frames times blockAlign, so a cut never splits the channels of one sample.
 */
#include "tools/capture/music_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/wave_image.h"

namespace capture {
namespace {

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
  }
}

std::string waveHeader(const platform::WaveFormat& format, std::uint32_t dataSize) {
  std::string header = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36.
  appendLittleEndian(header, 36 + dataSize, 4);
  header += "WAVEfmt ";
  appendLittleEndian(header, 16, 4);
  appendLittleEndian(header, format.formatTag, 2);
  appendLittleEndian(header, format.channels, 2);
  appendLittleEndian(header, format.sampleRate, 4);
  appendLittleEndian(header, format.sampleRate * format.blockAlign, 4);
  appendLittleEndian(header, format.blockAlign, 2);
  appendLittleEndian(header, format.bitsPerSample, 2);
  header += "data";
  appendLittleEndian(header, dataSize, 4);
  return header;
}

// Negative times count as 0; 0.5 s at 44100 Hz gives 22050 sample frames.
std::size_t sampleFrames(double seconds, std::uint32_t sampleRate) {
  return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * sampleRate));
}

}  // namespace

std::string musicTrack(std::span<const std::byte> music, double fromSeconds, double lengthSeconds) {
  const platform::WaveCheck check = platform::checkWaveImage(music);
  if (!check.playable()) {
    throw std::runtime_error("the embedded music cannot be read: " + check.problem);
  }
  const platform::WaveFormat& format = check.format;
  const std::size_t musicFrames = format.dataSize / format.blockAlign;
  // A start past the end is clamped to musicFrames, so the unsigned subtraction below cannot wrap
  // and the track becomes all silence.
  const std::size_t first = std::min(sampleFrames(fromSeconds, format.sampleRate), musicFrames);
  const std::size_t frames = sampleFrames(lengthSeconds, format.sampleRate);
  const std::size_t copied = std::min(frames, musicFrames - first);
  const std::size_t dataSize = frames * format.blockAlign;
  // The header stores dataSize + 36 in 32 bits; larger data would wrap there.
  if (dataSize > UINT32_MAX - 36) {
    throw std::runtime_error("the video's sound is too long for a WAVE file");
  }
  std::string track = waveHeader(format, static_cast<std::uint32_t>(dataSize));
  const auto* samples = reinterpret_cast<const char*>(music.data() + format.dataOffset);
  track.append(samples + first * format.blockAlign, copied * format.blockAlign);
  // Silence: zero for signed and float samples, the middle value for unsigned 8-bit ones.
  const char silence = format.bitsPerSample == 8 ? '\x80' : '\0';
  track.append((frames - copied) * format.blockAlign, silence);
  return track;
}

}  // namespace capture
