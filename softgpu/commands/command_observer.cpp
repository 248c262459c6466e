#include "softgpu/commands/command_observer.h"

#include <time.h>

#include <atomic>

#include "platform/process_cpu_clock.h"
#include "softgpu/commands/command.h"
#include "softgpu/commands/draw.h"

namespace softgpu {
namespace {

std::atomic<CommandObserver*> installedObserver{nullptr};

// Commands shorter than this (in wall time, with the report of the one before) read the
// process clock as it stands.
constexpr double shortCommandSeconds = 100e-6;

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void setCommandObserver(CommandObserver* observer) {
  installedObserver.store(observer, std::memory_order_release);
}

CommandObserver* commandObserver() {
  return installedObserver.load(std::memory_order_acquire);
}

ObservedRun::ObservedRun(CommandObserver& observer)
    : observer_(observer),
      cpu_(platform::processCpuSeconds()),
      wall_(clockSeconds(CLOCK_MONOTONIC)) {}

void ObservedRun::execute(const Command& command, ExecutionState& state, bool finishDraws) {
  executeCommand(command, state, finishDraws);
  if (observer_.readsTargets()) {
    finishQueuedClears(state);
  }
  const double wall = clockSeconds(CLOCK_MONOTONIC);
  // Other threads' work is brought up to date after any command long enough to have used
  // them; the many short ones that set state read the clock as it stands.
  const bool bringUpToDate = wall - wall_ >= shortCommandSeconds;
  const double cpu =
      bringUpToDate ? platform::processCpuSeconds() : platform::countedProcessCpuSeconds();
  const double cpuSpent = cpu - cpu_;
  const double wallSpent = wall - wall_;
  cpu_ = cpu;
  wall_ = wall;
  observer_.observe({state.listName, command.description(), cpuSpent, wallSpent, &state});
}

}  // namespace softgpu
