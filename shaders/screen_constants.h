#pragma once
// Constant-buffer layouts shared by the screen programs and the host code that fills them.

#include <cstddef>

namespace shaders {

// b0 of the loading bar (and later the backgrounds and the composite): one float at byte 0,
// written by gpu::setFloat.
struct TimeConstants {
  float time;
};

static_assert(sizeof(TimeConstants) == 4 && offsetof(TimeConstants, time) == 0);

}  // namespace shaders
