#pragma once
// A presented picture as rows made on demand. A surface that scales the picture makes each
// row where it uses it, so the back buffer's conversion needs no pass of its own.

#include <cstdint>
#include <vector>

namespace softgpu {

// Pixels row after row, top first, four bytes each in the order red, green, blue, alpha.
struct Image8 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

class PictureRows {
 public:
  virtual ~PictureRows() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // Row `y` as 8-bit red, green, blue, alpha: a pointer into the picture, or the row made in
  // `room` (width * 4 bytes). Called from several threads at once.
  virtual const std::uint8_t* row(std::uint32_t y, std::uint8_t* room) const = 0;
};

// An image's rows as they stand.
class ImageRows final : public PictureRows {
 public:
  explicit ImageRows(const Image8& image) : image_(image) {}
  std::uint32_t width() const override { return image_.width; }
  std::uint32_t height() const override { return image_.height; }
  const std::uint8_t* row(std::uint32_t y, std::uint8_t* /*room*/) const override {
    return image_.rgba.data() + std::size_t{y} * image_.width * 4;
  }

 private:
  const Image8& image_;
};

// Every row made into `image`, rows spread over the cores.
void makeImage(const PictureRows& rows, Image8& image);

}  // namespace softgpu
