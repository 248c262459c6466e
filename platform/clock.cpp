/*
 * Reads the steady clock and keeps a process-wide total of measured sleeping time.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

std::atomic<std::int64_t> totalSleptNanoseconds{0};

}  // namespace

std::int64_t readMonotonicNanoseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void sleepMilliseconds(int milliseconds) {
  const std::int64_t start = readMonotonicNanoseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  // The measured time is added, not the requested one, so oversleeping counts too. Relaxed order
  // is enough because the counter publishes no other data.
  totalSleptNanoseconds.fetch_add(readMonotonicNanoseconds() - start, std::memory_order_relaxed);
}

std::int64_t sleptNanoseconds() {
  return totalSleptNanoseconds.load(std::memory_order_relaxed);
}

}  // namespace platform
