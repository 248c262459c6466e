/*
 * Clearing takes two steps: colourFill or depthFill encodes the value once as the bytes of one
 * texel, then fillTexels or fillTexelRect copies those bytes without looking at the format again.
 * Both copying functions first repeat the texel into a run, so a row needs few copies. fillTexels
 * shares rows out through TBB, while fillTexelRect stays on the calling thread. A fill holds a
 * plain pointer to its resource, which has to outlive it.
 */
#include "softgpu/raster/target_fill.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "softgpu/api/resource.h"
#include "softgpu/raster/output_merger.h"

namespace softgpu {
namespace {

// A row of `count` texels of the fill's value.
std::vector<std::byte> texelRow(const TargetFill& fill, std::size_t count) {
  std::vector<std::byte> row(count * fill.texelSize);
  for (std::size_t x = 0; x < count; ++x) {
    std::memcpy(row.data() + x * fill.texelSize, fill.texel.data(), fill.texelSize);
  }
  return row;
}

}  // namespace

TargetFill colourFill(Resource& target, const float colour[4]) {
  TargetFill fill;
  fill.resource = &target;
  const Format format = target.desc().format;
  fill.texelSize = bytesPerElement(format);
  writeTargetTexel(format, {colour[0], colour[1], colour[2], colour[3]}, COLOR_WRITE_ENABLE_ALL,
                   fill.texel.data());
  return fill;
}

TargetFill depthFill(Resource& depthBuffer, float depth) {
  TargetFill fill;
  fill.resource = &depthBuffer;
  // The float's own bytes serve as the texel; the buffer's format is not consulted.
  fill.texelSize = sizeof depth;
  std::memcpy(fill.texel.data(), &depth, sizeof depth);
  return fill;
}

void fillTexels(const TargetFill& fill, std::span<const Rect> rects) {
  Resource& resource = *fill.resource;
  const std::uint32_t width = resource.width();
  const std::vector<std::byte> row = texelRow(fill, width);
  const Rect whole{0, 0, static_cast<std::int32_t>(width),
                   static_cast<std::int32_t>(resource.height())};
  const std::span<const Rect> regions = rects.empty() ? std::span<const Rect>(&whole, 1) : rects;
  // Each task writes one row only, so overlapping rectangles never make two tasks write the same
  // bytes.
  tbb::parallel_for(std::uint32_t{0}, resource.height(), [&](std::uint32_t y) {
    std::byte* destination = resource.memory().data() + std::size_t{y} * resource.rowPitch();
    for (const Rect& r : regions) {
      // Right is exclusive: on a target 8 wide, -5 to 10 becomes 0 to 8.
      const auto left =
          static_cast<std::uint32_t>(std::clamp<std::int32_t>(r.left, 0, whole.right));
      const auto right =
          static_cast<std::uint32_t>(std::clamp<std::int32_t>(r.right, 0, whole.right));
      if (static_cast<std::int32_t>(y) >= r.top && static_cast<std::int32_t>(y) < r.bottom &&
          left < right) {
        std::memcpy(destination + left * fill.texelSize, row.data(),
                    (right - left) * fill.texelSize);
      }
    }
  });
}

void fillTexelRect(const TargetFill& fill, int x0, int y0, int x1, int y1) {
  constexpr std::size_t widest = 64;  // texels per copy
  // Room for 64 texels of the largest size a fill can hold, 16 bytes.
  alignas(64) std::byte row[widest * 16];
  for (std::size_t x = 0; x < widest; ++x) {
    std::memcpy(row + x * fill.texelSize, fill.texel.data(), fill.texelSize);
  }
  Resource& resource = *fill.resource;
  for (int y = y0; y <= y1; ++y) {
    std::byte* destination = resource.memory().data() + std::size_t(y) * resource.rowPitch();
    for (int x = x0; x <= x1; x += static_cast<int>(widest)) {
      // Both ends are inclusive, so 0 to 99 copies 64 texels and then 36.
      const auto count = static_cast<std::size_t>(std::min(x1 - x + 1, static_cast<int>(widest)));
      std::memcpy(destination + std::size_t(x) * fill.texelSize, row, count * fill.texelSize);
    }
  }
}

}  // namespace softgpu
