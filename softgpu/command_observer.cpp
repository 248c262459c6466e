/*
 * Keeps one process-wide observer pointer and runs a command between clock readings to report its
 * CPU and wall time.
 */
#include "softgpu/command_observer.h"

#include <time.h>

#include <atomic>

#include "softgpu/command.h"

namespace softgpu {
namespace {

std::atomic<CommandObserver*> installedObserver{nullptr};

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void setCommandObserver(CommandObserver* observer) {
  // Pairs with the acquire load in commandObserver(), so a thread that sees the pointer also sees
  // the observer's earlier initialisation.
  installedObserver.store(observer, std::memory_order_release);
}

CommandObserver* commandObserver() {
  return installedObserver.load(std::memory_order_acquire);
}

void executeObserved(const Command& command, ExecutionState& state, CommandObserver& observer,
                     bool finishDraws) {
  const double wallStart = clockSeconds(CLOCK_MONOTONIC);
  const double cpuStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  executeCommand(command, state, finishDraws);
  const double cpuEnd = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wallEnd = clockSeconds(CLOCK_MONOTONIC);
  // The description is built after the last reading, so its cost stays out of the reported times.
  observer.observe(
      {state.listName, command.description(), cpuEnd - cpuStart, wallEnd - wallStart, &state});
}

}  // namespace softgpu
