#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

constexpr std::size_t kWaveHeaderBytes = 44;

// The canonical 44-byte header of a 16-bit stereo 44.1 kHz PCM WAVE file whose sample
// data is `dataBytes` long.
std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes);

// The whole file image: header, then interleaved little-endian 16-bit samples. Samples
// are rounded with triangular dither (deterministic from `ditherSeed`), except where the
// mix is exactly silent, which stays digital zero.
std::vector<std::uint8_t> encodeWave(const StereoBuffer& audio, std::uint64_t ditherSeed);

// Writes the bytes; throws std::runtime_error naming the file when that fails.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace music
