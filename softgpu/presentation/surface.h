#pragma once
// Where a swap chain shows its pictures: 8-bit sRGB images, one per present.

#include <cstdint>

#include "softgpu/presentation/picture_rows.h"

namespace softgpu {

// How a picture of another size than the surface is shown: stretched over all of it, or as
// large as it fits at its own shape, centred, with black bars on the remaining sides. NONE
// (unscaled) is shown stretched.
enum class Scaling : std::uint32_t { STRETCH = 0, NONE = 1, ASPECT_RATIO_STRETCH = 2 };

class Surface {
 public:
  virtual ~Surface() = default;
  // Shows the image; with a sync interval above 0 it waits for that many display refreshes.
  virtual void present(const Image8& image, std::uint32_t syncInterval) = 0;
  // Shows a picture whose rows are made on demand. This form makes the whole image first; a
  // surface that scales the picture makes each row where it uses it.
  virtual void presentRows(const PictureRows& rows, std::uint32_t syncInterval) {
    makeImage(rows, rowsImage_);
    present(rowsImage_, syncInterval);
  }
  // Set by the swap chain from its description; surfaces that only keep images ignore it.
  virtual void setScaling(Scaling /*scaling*/) {}

 private:
  Image8 rowsImage_;
};

// Keeps the last presented image, for tests and tools.
class MemorySurface final : public Surface {
 public:
  void present(const Image8& image, std::uint32_t /*syncInterval*/) override {
    lastImage_ = image;
    ++presentCount_;
  }
  const Image8& lastImage() const { return lastImage_; }
  int presentCount() const { return presentCount_; }

 private:
  Image8 lastImage_;
  int presentCount_ = 0;
};

}  // namespace softgpu
