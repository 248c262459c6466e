#pragma once

#include <cstdint>

namespace platform {

// A monotonic clock in nanoseconds; only differences between readings mean anything.
std::int64_t readMonotonicNanoseconds();

// The show's pauses go through here, so that a benchmark can tell them from the work.
void sleepMilliseconds(int milliseconds);
// The total time this process has spent in sleepMilliseconds, in nanoseconds.
std::int64_t sleptNanoseconds();

}  // namespace platform
