#include "passes/denoise_step.h"

#include <cstring>
#include <string>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"

namespace passes {
namespace {

// Root parameters of the filter program: b0, then one table each for t0, t1 and t2; the
// three tables point into one heap.
constexpr std::uint32_t constantsParameter = 0;
constexpr std::uint32_t firstImageParameter = 1;

// The first pass reads the colour copy, pass k after it the target pass k - 1 wrote.
constexpr std::size_t colourCopySource = 0;
std::size_t sourceOfPass(std::size_t pass) {
  return pass == 0 ? colourCopySource : 1 + (pass - 1) % 2;
}
std::size_t targetOfPass(std::size_t pass) {
  return pass % 2;
}

std::shared_ptr<softgpu::DescriptorHeap> makeSourceHeap(
    const gpu::GpuContext& gpu, softgpu::Resource& colour,
    std::span<const gpu::RenderTexture, 3> copies, const std::string& name) {
  softgpu::DescriptorHeapDesc desc;
  desc.type = softgpu::DescriptorHeapType::CBV_SRV_UAV;
  desc.numDescriptors = 3;
  desc.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
  std::shared_ptr<softgpu::DescriptorHeap> heap;
  gpu.device->createDescriptorHeap(desc, heap);
  heap->setName(name);
  softgpu::Resource* const images[] = {&colour, copies[1].color.get(), copies[2].color.get()};
  for (std::uint32_t i = 0; i < 3; ++i) {
    softgpu::ShaderResourceViewDesc view;
    view.format = softgpu::Format::R16G16B16A16_FLOAT;
    gpu.device->createShaderResourceView(images[i], &view,
                                         heap->cpuDescriptorHandleForHeapStart().offset(i));
  }
  return heap;
}

}  // namespace

shaders::FilterConstants filterConstants(core::RenderSize size, int pass) {
  // Colour differences are squared linear radiance: the statue's noise differs by about 0.1
  // between neighbours, the screens' texts from their backgrounds by 0.5 and more, so 0.02
  // blends the first and keeps the second (the screens have no normals or positions to tell
  // their edges by). Normals are unit vectors; positions are in the room's units, where
  // neighbouring pixels on the statue lie about 0.01 apart.
  constexpr float firstColourPhi = 0.02f;
  constexpr float normalPhi = 0.1f;
  constexpr float positionPhi = 0.05f;
  shaders::FilterConstants constants{};
  constants.width = static_cast<float>(size.width);
  constants.height = static_cast<float>(size.height);
  constants.c_phi = firstColourPhi / static_cast<float>(1 << pass);
  constants.n_phi = normalPhi;
  constants.p_phi = positionPhi;
  constants.stepwidth = 1 << pass;
  return constants;
}

void createDenoiseTargets(const gpu::GpuContext& gpu, DenoiseTargets& targets,
                          std::span<const gpu::RenderTexture, 3> outputCopies) {
  for (std::size_t i = 0; i < targets.images.size(); ++i) {
    gpu::createRenderTexture(gpu, targets.images[i], "denoised[" + std::to_string(i) + "]");
  }
  targets.sourceHeaps[0] =
      makeSourceHeap(gpu, *outputCopies[0].color, outputCopies, "denoise sources (copy)");
  for (std::size_t i = 0; i < targets.images.size(); ++i) {
    targets.sourceHeaps[1 + i] = makeSourceHeap(gpu, *targets.images[i].color, outputCopies,
                                                "denoise sources (" + std::to_string(i) + ")");
  }
  std::array<std::byte, gpu::constantBufferSize * denoisePassCount> blocks{};
  for (std::size_t pass = 0; pass < denoisePassCount; ++pass) {
    const shaders::FilterConstants constants =
        filterConstants(gpu.renderSize, static_cast<int>(pass));
    std::memcpy(blocks.data() + pass * gpu::constantBufferSize, &constants, sizeof constants);
  }
  targets.constants = gpu::createUploadBuffer(gpu, blocks.size(), blocks.data());
  targets.constants->setName("denoise constants");
}

const gpu::RenderTexture& drawDenoisePass(const ScreenFrame& frame, ScreenPasses& passes,
                                          DenoiseTargets& targets, std::size_t pass) {
  gpu::ScreenPass& screenPass = passes.denoisePasses[pass];
  const gpu::RenderTexture& target = targets.images[targetOfPass(pass)];
  softgpu::CommandList& list = gpu::openOnTarget(frame.gpu, screenPass, target);
  frame.frameLists.push_back(&list);
  gpu::clearTargetDepth(screenPass, target);
  list.setGraphicsRootConstantBufferView(
      constantsParameter, targets.constants->gpuVirtualAddress() + pass * gpu::constantBufferSize);
  softgpu::DescriptorHeap& sources = *targets.sourceHeaps[sourceOfPass(pass)];
  softgpu::DescriptorHeap* const heaps[] = {&sources};
  list.setDescriptorHeaps(heaps);
  for (std::uint32_t i = 0; i < 3; ++i) {
    list.setGraphicsRootDescriptorTable(firstImageParameter + i,
                                        sources.gpuDescriptorHandleForHeapStart().offset(i));
  }
  gpu::drawMesh(frame.screenQuad, list);
  gpu::endPass(screenPass);
  return target;
}

const gpu::RenderTexture& drawDenoise(const ScreenFrame& frame, ScreenPasses& passes,
                                      DenoiseTargets& targets) {
  for (std::size_t pass = 0; pass + 1 < denoisePassCount; ++pass) {
    drawDenoisePass(frame, passes, targets, pass);
  }
  return drawDenoisePass(frame, passes, targets, denoisePassCount - 1);
}

}  // namespace passes
