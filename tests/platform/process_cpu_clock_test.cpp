// The process CPU clock that stage measurements read: the work of a thread still running on
// another core counts up to the moment of reading, not up to that thread's last tick.

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/process_cpu_clock.h"

namespace {

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock{};
  EXPECT_EQ(pthread_getcpuclockid(thread, &clock), 0);
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TEST(ProcessCpuClock, CountsTheRunningWorkOfOtherThreadsUpToTheReading) {
  std::atomic<bool> stop{false};
  std::thread spinner([&] {
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  const pthread_t handle = spinner.native_handle();
  const pthread_t self = pthread_self();
  // Reading a thread's own clock brings the kernel's count of it up to date, so the spinner
  // is read before the process at the start (both start in step) and after it at the end
  // (where an outdated count would show). Between those readings both threads may go on
  // working, at most for the wall time the readings take, which a busy machine can stretch:
  // that time is allowed for on top of the margin.
  constexpr double margin = 2e-4;
  const auto wallSeconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // The clock lists the process's threads again at most every 50 ms: after that, the
  // spinner is among them.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  platform::processCpuSeconds();
  for (int round = 0; round < 10; ++round) {
    const double startReadings = wallSeconds();
    const double spinnerBefore = threadCpuSeconds(handle);
    const double selfBefore = threadCpuSeconds(self);
    const double processBefore = platform::processCpuSeconds();
    const double startReadingsTaken = wallSeconds();
    // Both threads work for a few milliseconds, a tick or so.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < until) {
    }
    const double endReadings = wallSeconds();
    const double processWork = platform::processCpuSeconds() - processBefore;
    const double spinnerWork = threadCpuSeconds(handle) - spinnerBefore;
    const double selfWork = threadCpuSeconds(self) - selfBefore;
    const double readingTime = (startReadingsTaken - startReadings) + (wallSeconds() - endReadings);
    EXPECT_GE(processWork + margin + 2.0 * readingTime, spinnerWork + selfWork)
        << "round " << round;
  }
  stop = true;
  spinner.join();
}

TEST(ProcessCpuClock, NeverGoesBack) {
  double before = platform::processCpuSeconds();
  for (int i = 0; i < 1000; ++i) {
    const double now = platform::processCpuSeconds();
    ASSERT_GE(now, before);
    before = now;
  }
}

}  // namespace
