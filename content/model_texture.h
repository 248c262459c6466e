#pragma once
// The model's albedo texture, decoded from the embedded BMP and uploaded.

#include "gpu/texture.h"

namespace content {

// A texture of the decoded image; a record without resources when the executable has no
// texture. Throws ContentError when the image cannot be read and PlatformError when the
// device does not take its pixels.
gpu::Texture loadBmpTexture(const gpu::GpuContext& gpu);

}  // namespace content
