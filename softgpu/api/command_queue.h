#pragma once
// The one direct queue. Submitted lists run at once, in order, on the calling thread (each
// draw spreads itself over all cores), so a signal that follows them marks finished work.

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
  HResult signal(Fence& fence, std::uint64_t value);

 private:
  std::string name_ = "unnamed command queue";
};

}  // namespace softgpu
