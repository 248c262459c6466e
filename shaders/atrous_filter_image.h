#pragma once
// One a-trous filter pass over a whole image at once, the work of the filter program's row
// form. The weight of a tap is symmetric: pixel p's tap at q = p + o weighs what q's tap at
// p = q - o weighs (the colour, normal and position differences are squared, and the kernel
// weighs o and -o alike), so each pair's weight is computed once and serves both pixels. The
// image goes by in turns of rows one step apart, each row read into planes of floats
// (colour, normal and world position, alpha left out, each scaled by the square root of its
// weight's factor, so that a tap's exponent is nine squared differences) and computing the
// weights of its taps on its right and below it: its own sums add them at once, the rows
// below and the taps on its left read them. Every pixel's sums add the same terms in the
// same order on every instruction-set path, so every path gives the same bits.

#include <cstddef>
#include <vector>

#include "shaders/screen_constants.h"
#include "softgpu/shading/texture_view.h"

namespace shaders {

// The three images a pass reads: the colour to filter, the normals and the world positions.
struct AtrousSources {
  softgpu::TextureView render;
  softgpu::TextureView normal;
  softgpu::TextureView world;
};

// A filtered image and the memory it is made in, kept from pass to pass.
class AtrousImage {
 public:
  // Filters every texel of `sources` (the render image's size) with `constants`, spreading
  // the work over the cores. The taps wrap around the edges as the sampler would.
  void filter(const AtrousSources& sources, const FilterConstants& constants);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row y of the filtered image: texels 0 .. width - 1, four floats each (red, green, blue,
  // and an alpha of 1), as the program's row form gives them. A half-float target rounds them
  // once when they are stored.
  const float* row(int y) const {
    return result_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 4;
  }

 private:
  std::vector<float> result_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace shaders
