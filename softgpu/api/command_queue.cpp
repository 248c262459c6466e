#include "softgpu/api/command_queue.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <time.h>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/process_cpu_clock.h"
#include "softgpu/api/command_list.h"
#include "softgpu/api/fence.h"
#include "softgpu/commands/command_observer.h"
#include "softgpu/raster/rasterizer.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The commands of one list as they ran on their chain's thread, with their wall times.
class ListTimes final : public CommandObserver {
 public:
  struct Timed {
    std::string description;
    double wallSeconds;
  };

  void observe(const ObservedCommand& command) override {
    commands.push_back({command.description, command.wallSeconds});
  }
  CommandTiming timing() const override { return CommandTiming::WALL_ONLY; }

  std::vector<Timed> commands;
};

// Tells the observer of the lists' commands in submission order, sharing the CPU and wall
// time the lists took together among the commands in proportion to their wall times.
void reportSideBySide(CommandObserver& observer, std::span<CommandList* const> lists,
                      std::span<ListTimes> times, double cpuSeconds, double wallSeconds) {
  double summed = 0.0;
  std::size_t commands = 0;
  for (const ListTimes& list : times) {
    for (const ListTimes::Timed& command : list.commands) {
      summed += command.wallSeconds;
      ++commands;
    }
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (ListTimes::Timed& command : times[i].commands) {
      // Commands of no measurable wall time at all share evenly.
      const double share =
          summed > 0.0 ? command.wallSeconds / summed : 1.0 / static_cast<double>(commands);
      observer.observe({lists[i]->name(), std::move(command.description), cpuSeconds * share,
                        wallSeconds * share});
    }
  }
}

}  // namespace

bool CommandQueue::submittable(const CommandList* list) const {
  if (list == nullptr) {
    reportValidationError("ExecuteCommandLists", name_, "a submitted list is null");
    return false;
  }
  if (!list->isClosed()) {
    reportValidationError("ExecuteCommandLists", list->name(), "the list was not closed");
    return false;
  }
  return true;
}

void CommandQueue::executeCommandLists(std::span<CommandList* const> lists) {
  CommandObserver* const observer = commandObserver();
  for (CommandList* list : lists) {
    if (submittable(list)) {
      list->execute(observer);
    }
  }
}

void CommandQueue::executeSideBySide(std::span<CommandList* const> lists,
                                     std::span<const std::uint32_t> chains) {
  if (chains.size() != lists.size()) {
    reportValidationError("ExecuteSideBySide", name_,
                          std::to_string(lists.size()) + " lists with " +
                              std::to_string(chains.size()) + " chain numbers");
    return;
  }
  CommandObserver* const observer = commandObserver();
  const bool sideBySide = rasterizerForm() == RasterizerForm::FAST &&
                          (observer == nullptr || (observer->timing() == CommandTiming::IN_RUNS &&
                                                   !observer->readsTargets()));
  if (!sideBySide) {
    executeCommandLists(lists);
    return;
  }
  // Each chain's lists in submission order, chains in the order of their first lists.
  std::vector<std::uint32_t> numbers;
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (!submittable(lists[i])) {
      continue;
    }
    const auto chain = static_cast<std::size_t>(
        std::find(numbers.begin(), numbers.end(), chains[i]) - numbers.begin());
    if (chain == numbers.size()) {
      numbers.push_back(chains[i]);
      members.emplace_back();
    }
    members[chain].push_back(i);
  }
  std::vector<ListTimes> times(lists.size());
  // A chain runs isolated: a thread waiting inside one of its draws' spreads takes no other
  // chain's work, whose draws would reuse the thread's scratch memory of the draw it waits in.
  const auto runChain = [&](const std::vector<std::size_t>& chain) {
    tbb::this_task_arena::isolate([&] {
      for (const std::size_t i : chain) {
        lists[i]->execute(observer != nullptr ? &times[i] : nullptr);
      }
    });
  };
  const double cpuBefore = observer != nullptr ? platform::processCpuSeconds() : 0.0;
  const double wallBefore = monotonicSeconds();
  if (!members.empty()) {
    tbb::task_group others;
    for (std::size_t c = 1; c < members.size(); ++c) {
      others.run([&runChain, &chain = members[c]] { runChain(chain); });
    }
    runChain(members.front());
    others.wait();
  }
  if (observer != nullptr) {
    const double cpu = platform::processCpuSeconds() - cpuBefore;
    reportSideBySide(*observer, lists, times, cpu, monotonicSeconds() - wallBefore);
  }
}

HResult CommandQueue::signal(Fence& fence, std::uint64_t value) {
  fence.signal(value);
  return S_OK;
}

}  // namespace softgpu
