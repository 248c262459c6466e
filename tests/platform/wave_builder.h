#pragma once
// Small RIFF/WAVE images made byte by byte, for the tests of the WAVE check and the music.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform_test {

class WaveBuilder {
 public:
  WaveBuilder& tag(std::string_view text) {
    for (const char c : text) {
      bytes_.push_back(static_cast<std::byte>(c));
    }
    return *this;
  }

  WaveBuilder& u16(std::uint32_t value) { return little(value, 2); }
  WaveBuilder& u32(std::uint32_t value) { return little(value, 4); }

  WaveBuilder& fill(std::size_t count, std::uint8_t value = 0) {
    bytes_.insert(bytes_.end(), count, static_cast<std::byte>(value));
    return *this;
  }

  // A "fmt " chunk of 16 bytes.
  WaveBuilder& format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                      std::uint16_t bits) {
    const std::uint32_t blockAlign = channels * bits / 8u;
    return this->tag("fmt ")
        .u32(16)
        .u16(tag)
        .u16(channels)
        .u32(rate)
        .u32(rate * blockAlign)
        .u16(blockAlign)
        .u16(bits);
  }

  // A "data" chunk holding `size` bytes of a quiet ramp.
  WaveBuilder& data(std::uint32_t size) {
    tag("data").u32(size);
    for (std::uint32_t i = 0; i < size; ++i) {
      bytes_.push_back(static_cast<std::byte>(i % 7));
    }
    return *this;
  }

  // The image with "RIFF", the size of what follows, "WAVE" and the chunks.
  std::vector<std::byte> riff() const {
    return riffClaiming(static_cast<std::uint32_t>(4 + bytes_.size()));
  }

  std::vector<std::byte> riffClaiming(std::uint32_t riffSize) const {
    WaveBuilder image;
    image.tag("RIFF").u32(riffSize).tag("WAVE");
    image.bytes_.insert(image.bytes_.end(), bytes_.begin(), bytes_.end());
    return image.bytes_;
  }

 private:
  WaveBuilder& little(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes_.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xff));
    }
    return *this;
  }

  std::vector<std::byte> bytes_;
};

// Half a second of 16-bit stereo at 44,100 Hz: the show's own form.
inline std::vector<std::byte> showFormWave() {
  return WaveBuilder().format(1, 2, 44'100, 16).data(44'100 * 2).riff();
}

// The 62-byte A-law image whose data chunk claims 0xA5B60050 bytes.
inline std::vector<std::byte> alawClaimingGigabytes() {
  WaveBuilder chunks;
  chunks.tag("fmt ").u32(18).u16(6).u16(1).u32(8000).u32(8000).u16(1).u16(8).u16(0);
  chunks.tag("data").u32(0xA5B60050u).fill(16, 0xd5);
  return chunks.riffClaiming(54);
}

}  // namespace platform_test
