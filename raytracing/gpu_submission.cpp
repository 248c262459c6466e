/*
 * Opens command lists on the current frame's allocator and runs a single list to completion,
 * blocking the calling thread meanwhile.
 */
#include "raytracing/gpu_submission.h"

namespace raytracing {

std::shared_ptr<softgpu::CommandList> openCommandList(const gpu::GpuContext& gpu,
                                                      std::string name) {
  std::shared_ptr<softgpu::CommandList> list;
  gpu.device->createCommandList(0, softgpu::CommandListType::DIRECT,
                                *gpu.commandAllocators[gpu.frameIndex], nullptr, list);
  if (list) {
    list->setName(std::move(name));
  }
  return list;
}

void submitAndWait(gpu::GpuContext& gpu, softgpu::CommandList& list) {
  // A list can be executed only once it is closed, so this comes first.
  list.close();
  softgpu::CommandList* const lists[] = {&list};
  gpu::executeCommandLists(gpu, lists);
  gpu::waitForGpu(gpu);
}

}  // namespace raytracing
