#pragma once

#include <cstdint>

namespace platform {

// A monotonic clock in nanoseconds; only differences between readings mean anything.
std::int64_t readMonotonicNanoseconds();

void sleepMilliseconds(int milliseconds);

}  // namespace platform
