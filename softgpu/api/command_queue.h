#pragma once
// The one direct queue. Submitted lists run at once, in order, on the calling thread (each
// draw spreads itself over all cores), so a signal that follows them marks finished work.
// Lists that touch different resources may be submitted to run side by side instead.

#include <cstdint>
#include <span>
#include <string>

#include "softgpu/api/result.h"

namespace softgpu {

class CommandList;
class Fence;

enum class CommandQueuePriority : std::int32_t { NORMAL = 0, HIGH = 100 };
enum class CommandQueueFlags : std::uint32_t { NONE = 0 };

class CommandQueue {
 public:
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  void executeCommandLists(std::span<CommandList* const> lists);
  // Runs the lists as executeCommandLists does, except that lists of different chains run
  // at the same time: chains[i] names the chain of lists[i], and each list starts once the
  // lists before it in its own chain have run; all have run on return. As on separate
  // queues, no chain may write a resource that another chain reads or writes. Chains run
  // side by side over the cores, each list's draws still spread over all of them, so that
  // one chain's serial work and the ends of its draws' spreads, where a core would wait, are
  // filled with another chain's work.
  // Under the rasterizer's straightforward form, or with a command observer that is not
  // told in runs (CommandTiming::IN_RUNS), the lists run one after the other as
  // executeCommandLists runs them. An observer told in runs learns of the commands once all
  // have run, in submission order: the CPU and wall time of the whole are shared among them
  // in proportion to each command's wall time on its chain's thread.
  void executeSideBySide(std::span<CommandList* const> lists,
                         std::span<const std::uint32_t> chains);
  HResult signal(Fence& fence, std::uint64_t value);

 private:
  // False after a report for a null or open list.
  bool submittable(const CommandList* list) const;

  std::string name_ = "unnamed command queue";
};

}  // namespace softgpu
