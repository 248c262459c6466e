/*
 * Decodes the embedded image, creates a texture of the same size and writes the pixels into it.
 */
#include "content/model_texture.h"

#include <span>

#include "content/embedded_content.h"
#include "platform/platform_error.h"

namespace content {

gpu::Texture loadBmpTexture(const gpu::GpuContext& gpu) {
  const BmpImage image = modelTextureImage();
  gpu::Texture texture;
  // No pixels can only mean that there was no resource, because decodeBmp rejects a file whose
  // image is empty.
  if (image.pixels.empty()) {
    return texture;
  }
  gpu::createTexture(gpu, texture, image.width, image.height);
  if (!gpu::writeTexturePixels(texture, std::as_bytes(std::span(image.pixels)), image.width,
                               image.height)) {
    throw platform::PlatformError("the device did not take the model texture of " +
                                  std::to_string(image.width) + " x " +
                                  std::to_string(image.height) + " pixels");
  }
  return texture;
}

}  // namespace content
