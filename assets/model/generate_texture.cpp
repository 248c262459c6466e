// Build-time generator of the show's texture: paints the statue's atlas and writes it as a
// 24-bit BMP to the path it is given.

#include <fstream>
#include <iostream>

#include "assets/model/bmp_writer.h"
#include "assets/model/texture_painter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output.bmp>\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes = model::encodeBmp(model::paintTexture());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
