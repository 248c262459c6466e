#pragma once
// The two clocks the frame benchmark reads: process CPU time, which counts the work of
// every thread and stays steady on a shared machine, and wall time.

#include <time.h>

#include <algorithm>
#include <vector>

namespace framebench {

inline double readClock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ClockReading {
  double cpu = 0.0;
  double wall = 0.0;

  static ClockReading now() {
    return {readClock(CLOCK_PROCESS_CPUTIME_ID), readClock(CLOCK_MONOTONIC)};
  }
  ClockReading operator-(const ClockReading& earlier) const {
    return {cpu - earlier.cpu, wall - earlier.wall};
  }
};

// The median of the values (the mean of the middle two for an even count); 0 when empty.
inline double median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

}  // namespace framebench
