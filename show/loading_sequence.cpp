/*
 * Builds the show's resources step by step and draws progress frames between the steps.
 * loadShowState() prepares the progress screen, runs the sequence on the state's content, then
 * sets up the remaining frame state. The order matters: meshes must exist before their
 * acceleration structures, and the output copies before the denoise targets, whose creation takes
 * them as an argument. The progress frames use the state's own frameLists, which is emptied before
 * loading.
 */
#include "show/loading_sequence.h"

#include <string>

#include "content/mesh_builders.h"
#include "content/model_texture.h"
#include "gpu/screen_quad.h"
#include "platform/clock.h"

namespace show {

ProgressScreen prepareProgressScreen(const gpu::GpuContext& gpu, gpu::ScreenPass& progressPass,
                                     gpu::ConstantBuffer& timeBuffer, gpu::GpuBuffer& screenQuad,
                                     FrameLists& frameLists) {
  gpu::createConstantBuffer(gpu, timeBuffer);
  gpu::uploadScreenQuad(gpu, screenQuad);
  frameLists.clear();
  // Holds pointers, not copies, so the arguments must outlive the returned screen; loadShowState()
  // passes members of its state.
  return {&frameLists, &progressPass, &clearColour, &screenQuad, &timeBuffer};
}

namespace {

void createTargets(const gpu::GpuContext& gpu, ShowContent& content) {
  for (std::size_t i = 0; i < content.effectTargets.size(); ++i) {
    gpu::createRenderTexture(gpu, content.effectTargets[i],
                             "effectTargets[" + std::to_string(i) + "]");
  }
  for (std::size_t i = 0; i < content.outputCopies.size(); ++i) {
    gpu::createRenderTexture(gpu, content.outputCopies[i],
                             "outputCopies[" + std::to_string(i) + "]");
  }
}

// One bottom-level structure per mesh: the Cornell box first, then meshList in order.
void buildMeshStructures(gpu::GpuContext& gpu, ShowContent& content) {
  // The extra element is for the box at index 0, which shifts the list by one: with 3 meshes in
  // meshList there are 4 structures, and meshList[2] goes to meshStructures[3].
  content.meshStructures.resize(content.meshList.size() + 1);
  const content::Mesh& box = content.cornellBoxMesh;
  raytracing::buildMeshAccelerationStructure(gpu, content.meshStructures[0], box.vertexBuffer,
                                             box.indexBuffer);
  for (std::size_t k = 0; k < content.meshList.size(); ++k) {
    const content::Mesh& mesh = content.meshList[k];
    raytracing::buildMeshAccelerationStructure(gpu, content.meshStructures[k + 1],
                                               mesh.vertexBuffer, mesh.indexBuffer);
  }
}

void createFrameConstantBuffers(const gpu::GpuContext& gpu, ShowContent& content) {
  for (gpu::ConstantBuffer& buffer : content.glyphBuffers) {
    gpu::createConstantBuffer(gpu, buffer);
  }
  for (gpu::ConstantBuffer& buffer : content.spriteOffsetBuffers) {
    gpu::createConstantBuffer(gpu, buffer);
  }
}

}  // namespace

void runLoadingSequence(gpu::GpuContext& gpu, ProgressScreen& screen, ShowClock& clock,
                        ShowContent& content) {
  showProgress(gpu, screen, 0.0f);
  createTargets(gpu, content);
  showProgress(gpu, screen, 0.1f);
  content.cornellBoxMesh = content::makeCornellBoxMesh(gpu);
  content.meshList = content::buildMeshList(gpu);
  showProgress(gpu, screen, 0.2f);
  // Starts before the texture and ray-tracing work, so show time already runs during the rest of
  // loading, including the pause near the end.
  startShowClock(clock);
  content.modelTexture = content::loadBmpTexture(gpu);
  showProgress(gpu, screen, 0.7f);
  gpu::resetFrameAllocator(gpu);
  raytracing::createRayTracingOutputs(gpu, content.rayTracingOutputs);
  buildMeshStructures(gpu, content);
  // Assigning a fresh value drops whatever the pipeline held, so creation starts from its default
  // state.
  content.rayTracingPipeline = {};
  raytracing::createRayTracingPipeline(gpu, content.rayTracingPipeline);
  gpu::presentFrame(gpu);
  showProgress(gpu, screen, 0.9f);
  passes::buildScreenPasses(gpu, content.passes);
  showProgress(gpu, screen, 1.0f);
  createFrameConstantBuffers(gpu, content);
  platform::sleepMilliseconds(loadingPauseMilliseconds);
  showProgress(gpu, screen, 1.0f);
}

void loadShowState(ShowState& state, ShowClock& clock) {
  constexpr std::size_t frameListCapacity = 256;
  ProgressScreen screen = prepareProgressScreen(state.gpu, state.progressPass, state.timeBuffer,
                                                state.screenQuad, state.frameLists);
  runLoadingSequence(state.gpu, screen, clock, state.content);
  // Comes after the sequence, whose progress frames fill and empty the same container; up to 256
  // lists can then be added without a reallocation.
  state.frameLists.reserve(frameListCapacity);
  state.lights.clear();
  state.camera.keyIndex = 0;
  state.camera.aspect = state.gpu.renderSize.aspect();
  if (state.denoise) {
    passes::createDenoiseTargets(state.gpu, state.content.denoiseTargets,
                                 state.content.outputCopies);
  }
}

}  // namespace show
