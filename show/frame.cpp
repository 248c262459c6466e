#include "show/frame.h"

#include "show/frame_stats.h"

#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "platform/clock.h"
#include "raytracing/ray_dispatch.h"
#include "show/scene_constants.h"
#include "show/scene_schedule.h"
#include "show/screen_content.h"

namespace show {
namespace {

constexpr int drawnFrameSleepMilliseconds = 4;
constexpr int emptyFrameSleepMilliseconds = 16;

bool buildFrameScene(ShowState& state, float showTime, SceneSchedule schedule) {
  ShowContent& content = state.content;
  raytracing::clearInstances(content.scene);
  const SceneTextures textures{content.effectTargets, content.modelTexture};
  schedule(content.scene, state.lights, content.meshStructures, textures, showTime);
  return raytracing::buildSceneAccelerationStructure(state.gpu, content.scene);
}

void recordRayTracing(ShowState& state) {
  ShowContent& content = state.content;
  raytracing::RayTracingPipeline& pipeline = content.rayTracingPipeline;
  softgpu::CommandList* list = raytracing::beginRayTracingFrame(state.gpu, pipeline);
  state.frameLists.push_back(list);
  raytracing::buildShaderTables(state.gpu, pipeline, content.scene);
  raytracing::recordDispatchRays(state.gpu, pipeline, content.rayTracingOutputs, content.scene);
  for (std::uint32_t i = 0; i < content.outputCopies.size(); ++i) {
    raytracing::copyOutput(pipeline, content.rayTracingOutputs, content.outputCopies[i], i);
  }
  list->close();
}

}  // namespace

void showSceneSchedule(raytracing::SceneAccelerationStructure& scene, LightList& lights,
                       std::span<const raytracing::MeshAccelerationStructure> meshes,
                       const SceneTextures& textures, float showTime) {
  buildScene(scene, lights, meshes, textures, showTime);
}

bool recordFrame(ShowState& state, float showTimeBefore, float showTime, SceneSchedule schedule) {
  ShowContent& content = state.content;
  state.lights.clear();
  const CameraPose pose = evaluateCamera(state.camera, showTimeBefore);
  if (!buildFrameScene(state, showTime, schedule)) {
    return false;
  }
  fillSceneConstants(content.rayTracingPipeline.sceneConstants, pose, showTime, state.lights);

  const passes::ScreenFrame frame{state.gpu, state.frameLists, state.screenQuad, showTime};
  passes::drawScreenBackgrounds(frame, content.passes, content.effectTargets, state.timeBuffer);
  drawScreenContent(frame, content, showTimeBefore);
  passes::drawSprite(frame, content.passes, content.effectTargets, content.spriteOffsetBuffers,
                     clearColour);
  recordRayTracing(state);
  const gpu::RenderTexture& colour =
      state.denoise ? passes::drawDenoise(frame, content.passes, content.denoiseTargets)
                    : content.outputCopies[0];
  passes::drawComposite(frame, content.passes, state.timeBuffer, colour);
  return true;
}

void finishFrame(ShowState& state, bool drawn) {
  gpu::executeCommandLists(state.gpu, state.frameLists);
  gpu::waitForGpu(state.gpu);
  platform::sleepMilliseconds(drawn ? drawnFrameSleepMilliseconds : emptyFrameSleepMilliseconds);
  gpu::presentFrame(state.gpu);
}

bool runFrame(ShowState& state, ShowClock& clock, ClockReader read, SceneSchedule schedule,
              FrameStats* stats) {
  state.frameLists.clear();
  const float showTimeBefore = clock.showTime;
  advanceShowClock(clock, read);
  gpu::resetFrameAllocator(state.gpu);
  const bool drawn = recordFrame(state, showTimeBefore, clock.showTime, schedule);
  if (stats != nullptr) {
    stats->frameRecorded(drawn);
  }
  finishFrame(state, drawn);
  return drawn;
}

}  // namespace show
