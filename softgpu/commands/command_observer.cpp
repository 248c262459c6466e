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
// process clock as it stands; for observers that take runs, runs are reported once they
// reach it.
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
      cpu_(observer.timing() == CommandTiming::WALL_ONLY ? 0.0 : platform::processCpuSeconds()),
      wall_(clockSeconds(CLOCK_MONOTONIC)),
      wallAtCpu_(wall_) {}

void ObservedRun::execute(const Command& command, ExecutionState& state, bool finishDraws) {
  executeCommand(command, state, finishDraws);
  if (observer_.readsTargets()) {
    finishQueuedClears(state);
  }
  const double wall = clockSeconds(CLOCK_MONOTONIC);
  const CommandTiming timing = observer_.timing();
  if (timing == CommandTiming::WALL_ONLY) {
    observer_.observe({state.listName, command.description(), 0.0, wall - wall_});
    wall_ = wall;
    return;
  }
  if (timing == CommandTiming::IN_RUNS) {
    listName_ = state.listName;
    run_.push_back({command.description(), wall - wall_});
    wall_ = wall;
    if (wall - wallAtCpu_ >= shortCommandSeconds) {
      reportRun(true);
    }
    return;
  }
  // Other threads' work is brought up to date after any command long enough to have used
  // them; the many short ones that set state read the clock as it stands.
  const double cpuSpent = cpuSinceLastReading(wall - wall_ >= shortCommandSeconds);
  const double wallSpent = wall - wall_;
  wall_ = wall;
  observer_.observe({state.listName, command.description(), cpuSpent, wallSpent, &state});
}

void ObservedRun::finish() {
  if (!run_.empty()) {
    reportRun(wall_ - wallAtCpu_ >= shortCommandSeconds);
  }
}

double ObservedRun::cpuSinceLastReading(bool upToDate) {
  const double cpu =
      upToDate ? platform::processCpuSeconds() : platform::countedProcessCpuSeconds();
  const double spent = cpu - cpu_;
  cpu_ = cpu;
  return spent;
}

void ObservedRun::reportRun(bool upToDate) {
  const double cpuSpent = cpuSinceLastReading(upToDate);
  const double wallSpent = wall_ - wallAtCpu_;
  wallAtCpu_ = wall_;
  for (Waiting& waiting : run_) {
    // Commands of no measurable wall time (a clock step apart) share the run evenly.
    const double share =
        wallSpent > 0.0 ? waiting.wallSeconds / wallSpent : 1.0 / static_cast<double>(run_.size());
    observer_.observe(
        {listName_, std::move(waiting.description), cpuSpent * share, waiting.wallSeconds});
  }
  run_.clear();
}

}  // namespace softgpu
