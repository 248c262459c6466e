#include "platform/process_cpu_clock.h"

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// The clock of thread `tid` as the kernel encodes it: the complement of the id shifted by
// three, the per-thread flag (4) and the scheduler clock (2).
clockid_t threadClock(pid_t tid) {
  return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

// The process's threads, listed again at most every rescanPeriod: pools start their threads
// once, and listing them costs more than reading their clocks.
class ThreadClocks {
 public:
  void bringUpToDate() {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (clocks_.empty() || now - scanned_ > rescanPeriod) {
      scan();
      scanned_ = now;
    }
    for (const clockid_t clock : clocks_) {
      timespec ignored{};
      clock_gettime(clock, &ignored);  // fails harmlessly for a thread that has ended
    }
  }

 private:
  static constexpr std::chrono::milliseconds rescanPeriod{50};

  void scan() {
    clocks_.clear();
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
      return;
    }
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') {
        clocks_.push_back(threadClock(static_cast<pid_t>(std::atoi(entry->d_name))));
      }
    }
    closedir(tasks);
  }

  std::mutex mutex_;
  std::vector<clockid_t> clocks_;
  std::chrono::steady_clock::time_point scanned_{};
};

}  // namespace

double processCpuSeconds() {
  static ThreadClocks threads;
  threads.bringUpToDate();
  return countedProcessCpuSeconds();
}

double countedProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace platform
