/*
 * Turns back buffer texels into opaque 8-bit RGBA pixels. DisplayRows picks the conversion by
 * format when it is constructed and converts one row per call, and convertForDisplay drives it
 * through makeImage on several threads. Half-float channels go through a shared table filled from
 * linearToSrgb8, while 8-bit texels only have their channels reordered. The straightforward form
 * walks the same texels channel by channel with the same table.
 */
#include "softgpu/presentation/presentation.h"

#include <array>
#include <cmath>
#include <cstring>

#include "softgpu/memory/half.h"

namespace softgpu {
namespace {

// One entry per half-float bit pattern.
const std::array<std::uint8_t, 65536>& halfToSrgbTable() {
  // A half has just 65536 bit patterns, so the power function runs once for each and later lookups
  // use the bits as an index. Initialisation of a local static is thread-safe, which matters
  // because rows are converted concurrently.
  static const auto table = [] {
    std::array<std::uint8_t, 65536> entries{};
    for (std::uint32_t bits = 0; bits < entries.size(); ++bits) {
      entries[bits] = linearToSrgb8(halfToFloat(static_cast<std::uint16_t>(bits)));
    }
    return entries;
  }();
  return table;
}

void convertHalfRow(const std::byte* row, std::uint32_t width,
                    const std::array<std::uint8_t, 65536>& table, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint64_t texel = 0;
    std::memcpy(&texel, row + std::size_t{x} * 8, sizeof texel);
    // Red is in the low 16 bits of the texel and goes to the low byte of the pixel, which relies
    // on little-endian memory. The texel's alpha, in the top 16 bits, is ignored.
    const std::uint32_t pixel = std::uint32_t{table[texel & 0xffff]} |
                                std::uint32_t{table[(texel >> 16) & 0xffff]} << 8 |
                                std::uint32_t{table[(texel >> 32) & 0xffff]} << 16 |
                                0xff000000u;  // the window shows no transparency
    std::memcpy(out + std::size_t{x} * 4, &pixel, sizeof pixel);
  }
}

void convertBgraRow(const std::byte* row, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint32_t texel = 0;
    std::memcpy(&texel, row + std::size_t{x} * 4, sizeof texel);
    // B, G, R, A in memory become R, G, B, opaque.
    const std::uint32_t pixel =
        (texel >> 16 & 0xffu) | (texel & 0xff00u) | (texel & 0xffu) << 16 | 0xff000000u;
    std::memcpy(out + std::size_t{x} * 4, &pixel, sizeof pixel);
  }
}

}  // namespace

// Any format other than R16G16B16A16_FLOAT is read as 4-byte BGRA. The resource is held by
// reference and must outlive this object.
DisplayRows::DisplayRows(const Resource& backBuffer)
    : backBuffer_(backBuffer), half_(backBuffer.desc().format == Format::R16G16B16A16_FLOAT) {}

std::uint32_t DisplayRows::width() const {
  return backBuffer_.width();
}

std::uint32_t DisplayRows::height() const {
  return backBuffer_.height();
}

const std::uint8_t* DisplayRows::row(std::uint32_t y, std::uint8_t* room) const {
  // Rows are found by the pitch, which need not equal the width times the texel size.
  const std::byte* texels = backBuffer_.memory().data() + std::size_t{y} * backBuffer_.rowPitch();
  if (half_) {
    convertHalfRow(texels, width(), halfToSrgbTable(), room);
  } else {
    convertBgraRow(texels, width(), room);
  }
  return room;
}

void convertForDisplay(const Resource& backBuffer, Image8& image) {
  makeImage(DisplayRows(backBuffer), image);
}

std::uint8_t linearToSrgb8(float linear) {
  // The negated test also catches NaN, for which every ordered comparison is false.
  if (!(linear > 0.0f)) {  // also NaN
    return 0;
  }
  if (linear >= 1.0f) {
    return 255;
  }
  const float encoded =
      linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  // Adding 0.5 before the cast truncates rounds to nearest: linear 0.5 encodes to about 0.7354, or
  // 187.5 of 255, and gives 188.
  return static_cast<std::uint8_t>(encoded * 255.0f + 0.5f);
}

void convertForDisplayStraightforward(const Resource& backBuffer, Image8& image) {
  image.width = backBuffer.width();
  image.height = backBuffer.height();
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  const Format format = backBuffer.desc().format;
  const auto& table = halfToSrgbTable();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::byte* row = backBuffer.memory().data() + std::size_t{y} * backBuffer.rowPitch();
    std::uint8_t* out = image.rgba.data() + std::size_t{y} * image.width * 4;
    for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
      if (format == Format::R16G16B16A16_FLOAT) {
        std::uint16_t halves[4];
        std::memcpy(halves, row + std::size_t{x} * 8, sizeof halves);
        out[0] = table[halves[0]];
        out[1] = table[halves[1]];
        out[2] = table[halves[2]];
      } else {  // B8G8R8A8_UNORM
        const auto* texel = reinterpret_cast<const std::uint8_t*>(row + std::size_t{x} * 4);
        // Blue comes first in the texel, so bytes 2, 1, 0 are read to give red, green, blue.
        out[0] = texel[2];
        out[1] = texel[1];
        out[2] = texel[0];
      }
      out[3] = 255;  // the window shows no transparency
    }
  }
}

}  // namespace softgpu
