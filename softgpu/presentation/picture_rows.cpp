/*
 * Gathers a picture's rows into one tightly packed image, with blocks of rows handled by parallel
 * TBB tasks.
 */
#include "softgpu/presentation/picture_rows.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstring>

#include "softgpu/processor/tuning.h"

namespace softgpu {

void makeImage(const PictureRows& rows, Image8& image) {
  image.width = rows.width();
  image.height = rows.height();
  const std::size_t rowBytes = std::size_t{image.width} * 4;
  // The buffer gets its full size before the tasks start; each then writes only its own rows, so
  // no lock is needed.
  image.rgba.resize(rowBytes * image.height);
  tbb::parallel_for(
      tbb::blocked_range<std::uint32_t>(0, image.height, tuning::presentationRowBlock),
      [&](const tbb::blocked_range<std::uint32_t>& range) {
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
          std::uint8_t* out = image.rgba.data() + y * rowBytes;
          const std::uint8_t* made = rows.row(y, out);
          // A source may return a pointer to pixels it already holds instead of filling the room.
          if (made != out) {
            std::memcpy(out, made, rowBytes);
          }
        }
      });
}

}  // namespace softgpu
