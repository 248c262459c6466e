/*
 * Turns a texture into 8-bit RGBA with convertForDisplay and writes that image through libpng. The
 * file closes itself on each return.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "softgpu/presentation/presentation.h"

namespace passes_test {

bool writePng(const softgpu::Resource& texture, const std::string& path) {
  softgpu::Image8 image;
  softgpu::convertForDisplay(texture, image);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                             std::fclose);
  if (!file) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so a
  // failure in the writing calls below also ends in the cleanup and false.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // libpng takes one pointer per row, here into image.rgba at four bytes a pixel: for a width of
    // 800, row 2 starts at byte 6400.
    rows[y] = image.rgba.data() + std::size_t{y} * image.width * 4;
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace passes_test
