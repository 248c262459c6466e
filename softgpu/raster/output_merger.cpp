/*
 * Blends shader colours with target colours and converts between RGBA floats and the texel formats
 * of render targets. The read functions unpack texels, blendColor combines two unpacked colours,
 * and the write functions pack the result. The span forms convert runs of half floats in bulk
 * where they can and otherwise go through the single-texel forms, so both handle the same formats.
 * A partial write mask turns a write into a read, a merge and a write.
 */
#include "softgpu/raster/output_merger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "softgpu/memory/half.h"

namespace softgpu {
namespace {

// Colour factors use the channel being blended, while alpha factors use w for every channel. For
// the alpha channel blendColor passes w as the channel too, so there SRC_COLOR and SRC_ALPHA give
// the same factor.
float factor(Blend blend, float sourceChannel, const core::Float4& source, float destinationChannel,
             const core::Float4& destination) {
  switch (blend) {
    case Blend::ZERO:
      return 0.0f;
    case Blend::ONE:
      return 1.0f;
    case Blend::SRC_COLOR:
      return sourceChannel;
    case Blend::INV_SRC_COLOR:
      return 1.0f - sourceChannel;
    case Blend::SRC_ALPHA:
      return source.w;
    case Blend::INV_SRC_ALPHA:
      return 1.0f - source.w;
    case Blend::DEST_ALPHA:
      return destination.w;
    case Blend::INV_DEST_ALPHA:
      return 1.0f - destination.w;
    case Blend::DEST_COLOR:
      return destinationChannel;
    case Blend::INV_DEST_COLOR:
      return 1.0f - destinationChannel;
  }
  return 0.0f;
}

float combine(BlendOp op, float source, float destination) {
  switch (op) {
    case BlendOp::ADD:
      return source + destination;
    case BlendOp::SUBTRACT:
      return source - destination;
    case BlendOp::REV_SUBTRACT:
      return destination - source;
    case BlendOp::MIN:
      return std::min(source, destination);
    case BlendOp::MAX:
      return std::max(source, destination);
  }
  return source;
}

float blendChannel(Blend sourceBlend, Blend destinationBlend, BlendOp op, float s, float d,
                   const core::Float4& source, const core::Float4& destination) {
  if (op == BlendOp::MIN || op == BlendOp::MAX) {  // these ignore the factors
    return combine(op, s, d);
  }
  // With SRC_ALPHA, INV_SRC_ALPHA and ADD, a source of 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25
  // + 0.4 * 0.75 = 0.5.
  return combine(op, s * factor(sourceBlend, s, source, d, destination),
                 d * factor(destinationBlend, d, source, d, destination));
}

std::byte toUnorm8(float value) {
  // NaN becomes 0, as the float-to-UNORM conversion rule says.
  const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  // Adding 0.5 before the cast truncates rounds to the nearest step: 0.5 becomes 128, and 1.0
  // becomes 255.5, cut to 255.
  return static_cast<std::byte>(static_cast<int>(clamped * 255.0f + 0.5f));
}

}  // namespace

core::Float4 blendColor(const RenderTargetBlendDesc& blend, core::Float4 s, core::Float4 d) {
  if (!blend.blendEnable) {
    return s;
  }
  return {
      blendChannel(blend.srcBlend, blend.destBlend, blend.blendOp, s.x, d.x, s, d),
      blendChannel(blend.srcBlend, blend.destBlend, blend.blendOp, s.y, d.y, s, d),
      blendChannel(blend.srcBlend, blend.destBlend, blend.blendOp, s.z, d.z, s, d),
      blendChannel(blend.srcBlendAlpha, blend.destBlendAlpha, blend.blendOpAlpha, s.w, d.w, s, d)};
}

// Matches exactly one state: colour is s * a + d * (1 - a), both alpha terms have factor zero, and
// all four channels are written. A partial write mask fails the match even when the blend itself
// is the same.
bool isSourceOverWithZeroAlpha(const RenderTargetBlendDesc& blend) {
  return blend.blendEnable && blend.srcBlend == Blend::SRC_ALPHA &&
         blend.destBlend == Blend::INV_SRC_ALPHA && blend.blendOp == BlendOp::ADD &&
         blend.srcBlendAlpha == Blend::ZERO && blend.destBlendAlpha == Blend::ZERO &&
         blend.blendOpAlpha == BlendOp::ADD &&
         blend.renderTargetWriteMask == COLOR_WRITE_ENABLE_ALL;
}

void readTargetSpan(Format format, const std::byte* texels, int count, float* rgba) {
  const auto values = static_cast<std::size_t>(count) * 4;
  if (format == Format::R16G16B16A16_FLOAT) {
    halfBytesToFloats(texels, rgba, values);
    return;
  }
  const std::size_t texelSize = bytesPerElement(format);
  for (int i = 0; i < count; ++i) {
    const core::Float4 v =
        readTargetTexel(format, texels + static_cast<std::size_t>(i) * texelSize);
    // Relies on Float4 being four packed floats in the order x, y, z, w.
    std::memcpy(rgba + i * 4, &v, sizeof v);
  }
}

void writeTargetSpan(Format format, const float* rgba, const bool* written, int count,
                     std::uint8_t writeMask, std::byte* texels) {
  // The bulk path replaces whole texels, so it needs the full mask; a partial one goes to the loop
  // below, where writeTargetTexel merges the old channels.
  if (format == Format::R16G16B16A16_FLOAT && writeMask == COLOR_WRITE_ENABLE_ALL) {
    // A null written means every pixel of the span is written, so the halves can go straight into
    // the target.
    if (written == nullptr) {
      floatsToHalfBytes(rgba, texels, static_cast<std::size_t>(count) * 4);
      return;
    }
    // This buffer limits count to maxSpan when a written array is given.
    std::uint16_t halves[maxSpan * 4];
    floatsToHalvesSpan(rgba, halves, static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
      if (written[i]) {
        // Converting aside and copying 8 bytes per written pixel leaves the other texels' bytes
        // untouched.
        std::memcpy(texels + static_cast<std::size_t>(i) * 8, halves + i * 4, 8);
      }
    }
    return;
  }
  const std::size_t texelSize = bytesPerElement(format);
  for (int i = 0; i < count; ++i) {
    if (written == nullptr || written[i]) {
      const core::Float4 v{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
      writeTargetTexel(format, v, writeMask, texels + static_cast<std::size_t>(i) * texelSize);
    }
  }
}

core::Float4 readTargetTexel(Format format, const std::byte* texel) {
  switch (format) {
    case Format::R16G16B16A16_FLOAT: {
      std::uint16_t halves[4];
      // Copied out because a byte pointer does not promise the alignment of a 16-bit type.
      std::memcpy(halves, texel, sizeof halves);
      float values[4];
      halvesToFloats(halves, values);
      return {values[0], values[1], values[2], values[3]};
    }
    case Format::R32G32B32A32_FLOAT: {
      core::Float4 value;
      std::memcpy(&value, texel, sizeof value);
      return value;
    }
    case Format::B8G8R8A8_UNORM: {
      const auto channel = [&](int i) { return static_cast<float>(texel[i]) / 255.0f; };
      // Bytes are stored blue, green, red, alpha, so red comes from byte 2 and blue from byte 0.
      return {channel(2), channel(1), channel(0), channel(3)};
    }
    default:
      break;
  }
  return {};
}

void writeTargetTexel(Format format, core::Float4 value, std::uint8_t writeMask, std::byte* texel) {
  if (writeMask != COLOR_WRITE_ENABLE_ALL) {
    const core::Float4 old = readTargetTexel(format, texel);
    // Bits 0 to 3 of the mask stand for x, y, z and w: a mask of 9 takes x and w from the new
    // value and keeps the old y and z.
    value = {(writeMask & 1) != 0 ? value.x : old.x, (writeMask & 2) != 0 ? value.y : old.y,
             (writeMask & 4) != 0 ? value.z : old.z, (writeMask & 8) != 0 ? value.w : old.w};
  }
  switch (format) {
    case Format::R16G16B16A16_FLOAT: {
      const float values[4] = {value.x, value.y, value.z, value.w};
      std::uint16_t halves[4];
      floatsToHalves(values, halves);
      std::memcpy(texel, halves, sizeof halves);
      return;
    }
    case Format::R32G32B32A32_FLOAT:
      std::memcpy(texel, &value, sizeof value);
      return;
    case Format::B8G8R8A8_UNORM:
      texel[0] = toUnorm8(value.z);
      texel[1] = toUnorm8(value.y);
      texel[2] = toUnorm8(value.x);
      texel[3] = toUnorm8(value.w);
      return;
    // Any other format leaves the texel as it was.
    default:
      break;
  }
}

}  // namespace softgpu
