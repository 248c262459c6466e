#pragma once
// The show times of a video's frames: from + k / fps for k = 0, 1, ... up to and including
// `to` when it lies on the grid. The ends are kept in whole microseconds, so that the count
// is exact integer arithmetic: 44.9 to 45 at 10 frames per second is two frames.

#include <cstdint>

namespace capture {

struct FrameGrid {
  std::int64_t fromMicroseconds = 0;
  std::int64_t toMicroseconds = 0;
  int fps = 30;
};

// Seconds rounded to the nearest microsecond.
std::int64_t microseconds(double seconds);

// The number of frames on the grid; at least 1 when to >= from.
std::int64_t frameCount(const FrameGrid& grid);

// The show time of frame k in seconds.
double frameTime(const FrameGrid& grid, std::int64_t frame);

}  // namespace capture
