#pragma once
// Turning a back buffer into the picture the screen shows. A 16-bit float back buffer holds
// linear colour (scRGB), so each channel is clamped to 0..1, encoded as sRGB and rounded to
// 8 bits; NaN gives 0, as the float-to-UNORM rule does. An 8-bit UNORM buffer is copied.

#include "softgpu/api/resource.h"
#include "softgpu/presentation/surface.h"

namespace softgpu {

// A back buffer's rows as the screen shows them, each converted when it is asked for, a
// texel read and a pixel written whole.
class DisplayRows final : public PictureRows {
 public:
  explicit DisplayRows(const Resource& backBuffer);
  std::uint32_t width() const override;
  std::uint32_t height() const override;
  const std::uint8_t* row(std::uint32_t y, std::uint8_t* room) const override;

 private:
  const Resource& backBuffer_;
  bool half_;
};

// Every row of DisplayRows, rows spread over the cores.
void convertForDisplay(const Resource& backBuffer, Image8& image);

// The same conversion a channel at a time on one thread: the reference the fast form is
// tested against.
void convertForDisplayStraightforward(const Resource& backBuffer, Image8& image);

// The 8-bit sRGB value of one linear channel value.
std::uint8_t linearToSrgb8(float linear);

}  // namespace softgpu
