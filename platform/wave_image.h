#pragma once
// The check a WAVE image passes before SDL's loader reads it. SDL trusts the lengths the
// image declares (a data chunk that claims 2.7 GB in a 62-byte image makes it reserve them),
// so the structure is checked here first: the RIFF chunk and every chunk in it lie within
// the image, one "fmt " chunk comes before the "data" chunk, and the format is one that SDL
// plays sample for sample.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

inline constexpr std::uint16_t wavePcm = 1;
inline constexpr std::uint16_t waveIeeeFloat = 3;

struct WaveFormat {
  std::uint16_t formatTag = 0;  // wavePcm (8, 16, 24 or 32 bits) or waveIeeeFloat (32 bits)
  std::uint16_t channels = 0;   // 1 to 8
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t blockAlign = 0;  // bytes per sample frame: channels * bitsPerSample / 8
  std::size_t dataOffset = 0;    // where the samples start in the image
  std::size_t dataSize = 0;      // bytes of samples, within the image
};

struct WaveCheck {
  WaveFormat format;
  std::string problem;  // empty when the image may be handed to SDL

  bool playable() const { return problem.empty(); }
};

WaveCheck checkWaveImage(std::span<const std::byte> image);

}  // namespace platform
