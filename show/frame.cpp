#include "show/frame.h"

#include "show/frame_stats.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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

// The screen picture a list draws (0 line grid and titles, 1 circles and welcome banner, 2
// box and greeting banner), or reads for the sprite; none for the frame's other lists. The
// sprite reads the circles picture alone (its second texture binding replaces the first) and
// draws into the back buffer, which no picture touches: it follows that picture's lists.
std::optional<std::uint32_t> pictureOf(const passes::ScreenPasses& passes,
                                       const softgpu::CommandList* list) {
  using Picture = std::pair<const gpu::ScreenPass*, std::uint32_t>;
  const Picture pictures[] = {
      {&passes.backgroundPassA, 0}, {&passes.textPassA, 0}, {&passes.backgroundPassB, 1},
      {&passes.textPassB, 1},       {&passes.boxPass, 2},   {&passes.spritePass, 1},
  };
  for (const auto& [pass, picture] : pictures) {
    if (pass->commandList.get() == list) {
      return picture;
    }
  }
  return std::nullopt;
}

// The frame's lists start with those of the three screen pictures and the sprite. Each
// picture's lists touch its own target and depth buffer and read only buffers written while
// recording, so the pictures run side by side, one chain each; the lists after them read the
// pictures and run in order once they are done.
void executeFrameLists(ShowState& state) {
  const std::span<softgpu::CommandList* const> lists(state.frameLists);
  std::vector<std::uint32_t> chains;
  while (chains.size() < lists.size()) {
    const std::optional<std::uint32_t> picture =
        pictureOf(state.content.passes, lists[chains.size()]);
    if (!picture) {
      break;
    }
    chains.push_back(*picture);
  }
  if (!chains.empty()) {
    gpu::executeSideBySide(state.gpu, lists.first(chains.size()), chains);
  }
  gpu::executeCommandLists(state.gpu, lists.subspan(chains.size()));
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
  executeFrameLists(state);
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
