#pragma once
// A flip swap chain of back buffers presented in turn to a surface.

#include <memory>
#include <string>
#include <vector>

#include "softgpu/memory/format.h"
#include "softgpu/api/result.h"
#include "softgpu/presentation/surface.h"

namespace softgpu {

class Resource;

enum class SwapEffect : std::uint32_t { FLIP_SEQUENTIAL = 3, FLIP_DISCARD = 4 };
enum class AlphaMode : std::uint32_t { UNSPECIFIED = 0 };
enum class SwapChainFlags : std::uint32_t { NONE = 0, ALLOW_TEARING = 2048 };

struct SwapChainDesc1 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Format format = Format::R16G16B16A16_FLOAT;
  bool stereo = false;
  std::uint32_t sampleCount = 1;
  std::uint32_t sampleQuality = 0;
  std::uint32_t bufferCount = 3;
  Scaling scaling = Scaling::STRETCH;
  SwapEffect swapEffect = SwapEffect::FLIP_DISCARD;
  AlphaMode alphaMode = AlphaMode::UNSPECIFIED;
  SwapChainFlags flags = SwapChainFlags::NONE;
};

class SwapChain {
 public:
  SwapChain(const SwapChainDesc1& desc, std::vector<std::shared_ptr<Resource>> buffers,
            std::shared_ptr<Surface> surface);

  const SwapChainDesc1& desc() const { return desc_; }
  std::uint32_t getCurrentBackBufferIndex() const { return current_; }
  HResult getBuffer(std::uint32_t index, std::shared_ptr<Resource>& buffer) const;

  // Shows the current back buffer (it must be in the PRESENT state) and moves to the next.
  HResult present(std::uint32_t syncInterval, std::uint32_t flags);

 private:
  SwapChainDesc1 desc_;
  std::vector<std::shared_ptr<Resource>> buffers_;
  std::shared_ptr<Surface> surface_;
  std::uint32_t current_ = 0;
};

}  // namespace softgpu
