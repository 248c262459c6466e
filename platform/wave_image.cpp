/*
 * Checks a WAVE image in memory before it is played, and reports its format and where its samples
 * lie, or a sentence saying what is wrong. checkWaveImage tests the RIFF header, then walks the
 * chunks in order, testing each claimed size against the bytes left before it reads on. The first
 * "fmt " chunk must come before the "data" chunk. The values of the format are judged last, once
 * the whole structure has passed.
 */
#include "platform/wave_image.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t formatFieldsSize = 16;
constexpr std::uint16_t maxChannels = 8;
constexpr std::uint32_t maxSampleRate = 384'000;

// Starts at the highest byte and shifts it up: the bytes 10 27 (hex) give 0x27, then 0x2710 =
// 10000. The caller must have checked that the bytes exist, as a span's index is not checked; size
// is at most 4.
std::uint32_t readLittleEndian(std::span<const std::byte> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

bool hasTag(std::span<const std::byte> bytes, std::size_t at, std::string_view tag) {
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (std::to_integer<char>(bytes[at + i]) != tag[i]) {
      return false;
    }
  }
  return true;
}

// The chunk's tag for messages, with bytes that are not printable shown as '?'.
std::string tagText(std::span<const std::byte> bytes, std::size_t at) {
  std::string text = "\"";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = std::to_integer<char>(bytes[at + i]);
    // A byte of 0x80 or more becomes '?' whether char is signed or not: it is either negative or
    // above 0x7f.
    text += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return text + "\"";
}

std::string formatProblem(const WaveFormat& format) {
  const bool pcm =
      format.formatTag == wavePcm && (format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
                                      format.bitsPerSample == 24 || format.bitsPerSample == 32);
  const bool ieeeFloat = format.formatTag == waveIeeeFloat && format.bitsPerSample == 32;
  if (!pcm && !ieeeFloat) {
    return "format " + std::to_string(format.formatTag) + " with " +
           std::to_string(format.bitsPerSample) +
           " bits per sample is not played (PCM of 8, 16, 24 or 32 bits, or 32-bit float)";
  }
  if (format.channels == 0 || format.channels > maxChannels) {
    return std::to_string(format.channels) + " channels (1 to 8 are played)";
  }
  if (format.sampleRate == 0 || format.sampleRate > maxSampleRate) {
    return "sample rate " + std::to_string(format.sampleRate) + " (1 to 384000 are played)";
  }
  // A block is one sample for each channel: 2 channels of 16 bits need 2 * 16 / 8 = 4 bytes.
  if (format.blockAlign != format.channels * format.bitsPerSample / 8) {
    return "block size " + std::to_string(format.blockAlign) + " does not match " +
           std::to_string(format.channels) + " channels of " +
           std::to_string(format.bitsPerSample) + " bits";
  }
  return {};
}

// Needs formatFieldsSize bytes from `at`, which the caller checks. The four bytes at offset 8 are
// skipped.
WaveFormat readFormat(std::span<const std::byte> image, std::size_t at) {
  WaveFormat format;
  format.formatTag = static_cast<std::uint16_t>(readLittleEndian(image, at, 2));
  format.channels = static_cast<std::uint16_t>(readLittleEndian(image, at + 2, 2));
  format.sampleRate = readLittleEndian(image, at + 4, 4);
  format.blockAlign = static_cast<std::uint16_t>(readLittleEndian(image, at + 12, 2));
  format.bitsPerSample = static_cast<std::uint16_t>(readLittleEndian(image, at + 14, 2));
  return format;
}

WaveCheck refuse(std::string problem) {
  return {{}, std::move(problem)};
}

}  // namespace

WaveCheck checkWaveImage(std::span<const std::byte> image) {
  if (image.size() < 12 || !hasTag(image, 0, "RIFF") || !hasTag(image, 8, "WAVE")) {
    return refuse("not a RIFF/WAVE image");
  }
  // All sizes are compared as 64-bit numbers, so no sum of 32-bit fields can wrap.
  const std::uint64_t riffSize = readLittleEndian(image, 4, 4);
  // The RIFF size leaves out its own 8-byte header but counts the "WAVE" tag, hence at least 4. A
  // 44-byte image may claim up to 36; if it claims less, the bytes after `end` are not looked at.
  if (riffSize < 4 || riffSize + chunkHeaderSize > image.size()) {
    return refuse("the RIFF chunk claims " + std::to_string(riffSize) + " bytes, the " +
                  std::to_string(image.size()) + "-byte image holds " +
                  std::to_string(image.size() - chunkHeaderSize));
  }
  const std::uint64_t end = riffSize + chunkHeaderSize;

  WaveCheck check;
  bool formatSeen = false;
  bool dataSeen = false;
  std::uint64_t at = 12;
  while (at < end) {
    // Also keeps `end - body` below from wrapping under zero.
    if (end - at < chunkHeaderSize) {
      return refuse(std::to_string(end - at) + " stray bytes after the last chunk");
    }
    const std::size_t header = static_cast<std::size_t>(at);
    const std::uint64_t size = readLittleEndian(image, header + 4, 4);
    const std::uint64_t body = at + chunkHeaderSize;
    if (size > end - body) {
      return refuse("chunk " + tagText(image, header) + " at byte " + std::to_string(at) +
                    " claims " + std::to_string(size) + " bytes, the RIFF chunk holds " +
                    std::to_string(end - body) + " after its header");
    }
    // Once the data chunk is found, further "fmt " and "data" chunks are passed over like unknown
    // ones, but their sizes are still checked.
    if (hasTag(image, header, "fmt ") && !dataSeen) {
      if (formatSeen) {
        return refuse("more than one \"fmt \" chunk");
      }
      if (size < formatFieldsSize) {
        return refuse("the \"fmt \" chunk has " + std::to_string(size) + " bytes, fewer than 16");
      }
      check.format = readFormat(image, static_cast<std::size_t>(body));
      formatSeen = true;
    } else if (hasTag(image, header, "data") && !dataSeen) {
      if (!formatSeen) {
        return refuse("the \"data\" chunk comes before any \"fmt \" chunk");
      }
      check.format.dataOffset = static_cast<std::size_t>(body);
      check.format.dataSize = static_cast<std::size_t>(size);
      dataSeen = true;
    }
    // A 16-byte chunk at 12 has its body at 20 and the next header at 36; a 5-byte one there would
    // lead to 20 + 5 + 1 = 26. If the last chunk lacks its pad byte, `at` passes `end` by one and
    // the loop simply stops.
    at = body + size + (size & 1);  // a chunk of odd size is followed by a pad byte
  }
  if (!formatSeen) {
    return refuse("no \"fmt \" chunk");
  }
  if (!dataSeen) {
    return refuse("no \"data\" chunk");
  }
  // Unlike refuse, this keeps the format that was read beside the problem; the problem is empty
  // when the format can be played.
  check.problem = formatProblem(check.format);
  return check;
}

}  // namespace platform
