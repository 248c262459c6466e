#pragma once
// One frame of the show as a function of the show time before and after the frame's clock
// advance: the real-time driver and the capture tool run the same code.

#include <span>

#include "platform/clock.h"
#include "show/scene_schedule.h"
#include "show/show_clock.h"
#include "show/show_state.h"

namespace show {

class FrameStats;

// Fills the emptied scene and light list of a frame for the show time. The show's own is
// buildScene with the greeting tracks; a test may give one that places nothing, so that the
// frame's top-level build fails.
using SceneSchedule = void (*)(raytracing::SceneAccelerationStructure& scene, LightList& lights,
                               std::span<const raytracing::MeshAccelerationStructure> meshes,
                               const SceneTextures& textures, float showTime);

void showSceneSchedule(raytracing::SceneAccelerationStructure& scene, LightList& lights,
                       std::span<const raytracing::MeshAccelerationStructure> meshes,
                       const SceneTextures& textures, float showTime);

// Records the frame's command lists into state.frameLists, in submission order:
// background A, background B, text pass A, text pass B, box pass, sprite, ray tracing,
// the five filter passes when state.denoise asks for them, composite. The camera moves on at
// showTimeBefore even when the frame is not drawn. Returns false, recording nothing, when the
// frame's scene cannot be built; the caller then presents the back buffer unchanged.
bool recordFrame(ShowState& state, float showTimeBefore, float showTime,
                 SceneSchedule schedule = showSceneSchedule);

// Submits the recorded lists (the three screen pictures' side by side, see
// CommandQueue::executeSideBySide), waits for the GPU, sleeps 4 ms after a drawn frame and
// 16 ms after an empty one, and presents.
void finishFrame(ShowState& state, bool drawn);

// The frame loop's step: empties the frame's lists, advances the clock (reading it with
// `read`), resets the frame's allocator, records the frame with the camera at the show time
// before the advance and everything else at the time after, then finishes it. Returns
// whether the frame was drawn.
bool runFrame(ShowState& state, ShowClock& clock,
              ClockReader read = platform::readMonotonicNanoseconds,
              SceneSchedule schedule = showSceneSchedule, FrameStats* stats = nullptr);

}  // namespace show
