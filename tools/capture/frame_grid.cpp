/*
 * Converts a span of show time and a frame rate into a frame count and each frame's time.
 */
#include "tools/capture/frame_grid.h"

#include <cmath>

namespace capture {
namespace {

constexpr std::int64_t perSecond = 1'000'000;

}  // namespace

std::int64_t microseconds(double seconds) {
  return std::llround(seconds * perSecond);
}

std::int64_t frameCount(const FrameGrid& grid) {
  const std::int64_t span = grid.toMicroseconds - grid.fromMicroseconds;
  // 0 to 102.5 s at 30 fps: 102500000 * 30 / 1000000 = 3075, plus the starting frame: 3076.
  return span < 0 ? 0 : span * grid.fps / perSecond + 1;
}

double frameTime(const FrameGrid& grid, std::int64_t frame) {
  return static_cast<double>(grid.fromMicroseconds) / perSecond +
         static_cast<double>(frame) / grid.fps;
}

}  // namespace capture
