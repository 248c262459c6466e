/*
 * Keeps an allocator from being reset while a list records into it, and unlinks that list if the
 * allocator is destroyed first.
 */
#include "softgpu/api/command_allocator.h"

#include "softgpu/api/command_list.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

CommandAllocator::~CommandAllocator() {
  // Otherwise the list would later call endRecording on a destroyed allocator.
  if (recording_ != nullptr) {
    recording_->forgetAllocator();
  }
}

bool CommandAllocator::checkIdle(std::string_view call) const {
  if (recording_ != nullptr) {
    reportValidationError(call, name_,
                          "command list '" + recording_->name() +
                              "' is still recording into this allocator; close it first");
    return false;
  }
  return true;
}

HResult CommandAllocator::reset() {
  return checkIdle("CommandAllocator::Reset") ? S_OK : E_FAIL;
}

}  // namespace softgpu
