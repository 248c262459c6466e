#include "softgpu/api/command_queue.h"

#include "softgpu/api/command_list.h"
#include "softgpu/api/fence.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

void CommandQueue::executeCommandLists(std::span<CommandList* const> lists) {
  for (CommandList* list : lists) {
    if (list == nullptr) {
      reportValidationError("ExecuteCommandLists", name_, "a submitted list is null");
      continue;
    }
    if (!list->isClosed()) {
      reportValidationError("ExecuteCommandLists", list->name(), "the list was not closed");
      continue;
    }
    list->execute();
  }
}

HResult CommandQueue::signal(Fence& fence, std::uint64_t value) {
  fence.signal(value);
  return S_OK;
}

}  // namespace softgpu
