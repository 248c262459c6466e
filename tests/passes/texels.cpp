/*
 * Moves colours between float values and a texture's stored texels, and compares them for the
 * tests. Reads decode one texel straight from the resource's memory through a view, while fills
 * convert a whole image to 16-bit halves first and upload it in one write. The comparisons build
 * on one tolerance rule per channel.
 */
#include "texels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "softgpu/memory/half.h"
#include "softgpu/shading/texture_view.h"

namespace passes_test {

core::Float4 readTexel(const softgpu::Resource& texture, int x, int y) {
  const softgpu::TextureView view{texture.memory().data(), texture.width(), texture.height(),
                                  texture.rowPitch(), texture.desc().format};
  return softgpu::loadTexel(view, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// Row 0 is the top, so v is flipped: v = 1 gives row 0. At v = 0 or u = 1 the product equals the
// height or width, one past the end, and the clamp brings it back to the last texel.
core::Float4 texelAtUv(const softgpu::Resource& texture, float u, float v) {
  const int width = static_cast<int>(texture.width());
  const int height = static_cast<int>(texture.height());
  const int x = std::clamp(static_cast<int>(u * static_cast<float>(width)), 0, width - 1);
  const int y =
      std::clamp(static_cast<int>((1.0f - v) * static_cast<float>(height)), 0, height - 1);
  return readTexel(texture, x, y);
}

void fillTarget(const gpu::RenderTexture& target,
                const std::function<core::Float4(int x, int y)>& colourAt) {
  softgpu::Resource& color = *target.color;
  const std::uint32_t width = color.width();
  const std::uint32_t height = color.height();
  std::vector<std::uint16_t> halves(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const core::Float4 c = colourAt(static_cast<int>(x), static_cast<int>(y));
      const float values[4] = {c.x, c.y, c.z, c.w};
      softgpu::floatsToHalves(values, &halves[(std::size_t{y} * width + x) * 4]);
    }
  }
  // A texel is four halves, 8 bytes, so a row takes width * 8 bytes with no padding between rows.
  const softgpu::Box box{0, 0, 0, width, height, 1};
  color.writeToSubresource(0, &box, halves.data(), width * 8, width * height * 8);
}

namespace {

bool near(float a, float b, float tolerance) {
  return std::fabs(a - b) <= tolerance * std::max(1.0f, std::fabs(b));
}

}  // namespace

bool nearlyEqualRgb(const core::Float4& a, const core::Float4& b, float tolerance) {
  return near(a.x, b.x, tolerance) && near(a.y, b.y, tolerance) && near(a.z, b.z, tolerance);
}

bool nearlyEqual(const core::Float4& a, const core::Float4& b, float tolerance) {
  return nearlyEqualRgb(a, b, tolerance) && near(a.w, b.w, tolerance);
}

}  // namespace passes_test

namespace core {

std::ostream& operator<<(std::ostream& out, const Float4& c) {
  return out << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")";
}

}  // namespace core
