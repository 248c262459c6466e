#pragma once
// Turning a back buffer into the picture the screen shows. A 16-bit float back buffer holds
// linear colour (scRGB), so each channel is clamped to 0..1, encoded as sRGB and rounded to
// 8 bits; NaN gives 0, as the float-to-UNORM rule does. An 8-bit UNORM buffer is copied.

#include "softgpu/api/resource.h"
#include "softgpu/presentation/surface.h"

namespace softgpu {

// Rows spread over the cores, a texel read and a pixel written whole.
void convertForDisplay(const Resource& backBuffer, Image8& image);

// The same conversion a channel at a time on one thread: the reference the fast form is
// tested against.
void convertForDisplayStraightforward(const Resource& backBuffer, Image8& image);

// The 8-bit sRGB value of one linear channel value.
std::uint8_t linearToSrgb8(float linear);

}  // namespace softgpu
