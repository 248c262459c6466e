#include "tools/capture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tools/common/pending_file.h"

namespace capture {
namespace {

// libpng prints its errors itself by default; the caller reports the failure in one line.
[[noreturn]] void quietError(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}

void quietWarning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

void writePng(const std::string& path, const softgpu::Image8& image) {
  tools::PendingFile pending(path);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      std::fopen(pending.temporaryPath().c_str(), "wb"), &std::fclose);
  if (!file) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    const int error = errno;
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The bytes reach the file only when the stream is flushed and closed: a full disk or a
  // failing device shows there.
  const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    throw std::runtime_error("cannot write " + path + ": " +
                             std::strerror(written ? errno : writeError));
  }
  pending.commit();
}

}  // namespace capture
