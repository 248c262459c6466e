#pragma once
// Draws a captured softgpu pass again on lavapipe: the same target contents to start from,
// the same vertices, indices, constants, textures and samplers, a Vulkan pipeline with the
// settings of softgpu's pipeline description, and the SPIR-V of the program's HLSL text.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "draw_capture.h"
#include "spirv_programs.h"
#include "vulkan_device.h"

namespace vulkan_test {

// The HLSL program of a native program's name.
using ProgramSource = std::function<const SpirvProgram&(const std::string& programName)>;

class RasterReplay {
 public:
  RasterReplay(VulkanDevice& device, ProgramSource programs);
  ~RasterReplay();
  RasterReplay(const RasterReplay&) = delete;
  RasterReplay& operator=(const RasterReplay&) = delete;

  // The pass's target after its draws on lavapipe, in the target's format.
  CapturedTexture replay(const CapturedPass& pass);

 private:
  struct Pipeline;
  const Pipeline& pipelineFor(const CapturedDraw& draw);

  VulkanDevice& device_;
  ProgramSource programs_;
  VkRenderPass renderPass_ = VK_NULL_HANDLE;
  std::map<std::pair<const softgpu::PipelineState*, std::uint32_t>, std::unique_ptr<Pipeline>>
      pipelines_;
};

}  // namespace vulkan_test
