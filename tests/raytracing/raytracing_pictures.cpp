// raytracing-pictures: traces the show's room at the given show times (default 5, 60 and
// 90 s) and writes the colour and normal images as PNG files into the given directory.
// Usage: raytracing-pictures <directory> [show time...]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/bench/show_room.h"
#include "../passes/png_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raytracing-pictures <directory> [show time...]\n");
    return 2;
  }
  std::vector<float> times;
  for (int i = 2; i < argc; ++i) {
    times.push_back(std::strtof(argv[i], nullptr));
  }
  if (times.empty()) {
    times = {5.0f, 60.0f, 90.0f};
  }
  bench::ShowRoom room;
  for (const float t : times) {
    room.buildFrame(t);
    room.submit(room.recordDispatch());
    const std::string stem = std::string(argv[1]) + "/room-" + std::to_string(static_cast<int>(t));
    if (!passes_test::writePng(*room.outputs.images[0], stem + "-colour.png") ||
        !passes_test::writePng(*room.outputs.images[1], stem + "-normal.png")) {
      std::fprintf(stderr, "raytracing-pictures: cannot write %s\n", stem.c_str());
      return 1;
    }
    std::printf("%s-colour.png, %u instances\n", stem.c_str(),
                raytracing::instanceCount(room.scene));
  }
  return 0;
}
