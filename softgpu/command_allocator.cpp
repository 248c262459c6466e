#include "softgpu/command_allocator.h"

#include "softgpu/validation.h"

namespace softgpu {

HResult CommandAllocator::reset() {
  if (openLists_ > 0) {
    reportValidationError("CommandAllocator::Reset", name_,
                          "a command list is still recording into this allocator");
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace softgpu
