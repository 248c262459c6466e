/*
 * Rotates through a fixed ring of back buffers: present() hands the rows of the current one to the
 * surface and advances the index, while getBuffer() looks up a buffer by position and leaves that
 * index alone.
 */
#include "softgpu/api/swap_chain.h"

#include "softgpu/presentation/presentation.h"
#include "softgpu/api/resource.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

SwapChain::SwapChain(const SwapChainDesc1& desc, std::vector<std::shared_ptr<Resource>> buffers,
                     std::shared_ptr<Surface> surface)
    : desc_(desc), buffers_(std::move(buffers)), surface_(std::move(surface)) {
  surface_->setScaling(desc_.scaling);
}

HResult SwapChain::getBuffer(std::uint32_t index, std::shared_ptr<Resource>& buffer) const {
  if (index >= buffers_.size()) {
    return E_INVALIDARG;
  }
  buffer = buffers_[index];
  return S_OK;
}

HResult SwapChain::present(std::uint32_t syncInterval, std::uint32_t /*flags*/) {
  Resource& backBuffer = *buffers_[current_];
  if (backBuffer.state() != ResourceStates::PRESENT) {
    reportValidationError(
        "Present", backBuffer.name(),
        "the back buffer is in state " + stateName(backBuffer.state()) + ", not PRESENT");
  }
  surface_->presentRows(DisplayRows(backBuffer), syncInterval);
  // With 3 buffers the index runs 0, 1, 2, 0; buffers_ must not be empty, or the modulo divides by
  // zero.
  current_ = (current_ + 1) % static_cast<std::uint32_t>(buffers_.size());
  return S_OK;
}

}  // namespace softgpu
