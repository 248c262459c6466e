/*
 * Guards an allocator through recording_, the command list now recording into it: while that is
 * set, a new list is refused and a reset fails, each with a report naming the list.
 */
#include "softgpu/command_allocator.h"

#include "softgpu/command_list.h"
#include "softgpu/validation.h"

namespace softgpu {

CommandAllocator::~CommandAllocator() {
  // The open list may outlive this object, so it is told first.
  if (recording_ != nullptr) {
    recording_->forgetAllocator();
  }
}

bool CommandAllocator::readyForNewList(std::string_view call) const {
  if (recording_ != nullptr) {
    reportValidationError(call, name_,
                          "command list '" + recording_->name() +
                              "' is still recording into this allocator; close it first");
    return false;
  }
  return true;
}

HResult CommandAllocator::reset() {
  if (recording_ != nullptr) {
    reportValidationError(
        "CommandAllocator::Reset", name_,
        "command list '" + recording_->name() + "' is still recording into this allocator");
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace softgpu
