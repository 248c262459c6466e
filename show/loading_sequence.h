#pragma once
// The loading sequence: everything the show needs is built in a fixed order, with a progress
// frame after each group (fractions 0.0, 0.1, 0.2, 0.7, 0.9, 1.0 and 1.0 again).

#include "gpu/gpu_context.h"
#include "show/progress_screen.h"
#include "show/show_clock.h"
#include "show/show_content.h"
#include "show/show_state.h"

namespace show {

inline constexpr int loadingPauseMilliseconds = 500;

// The steps before the first progress frame that follow the ray-tracing check: creates the
// time buffer, uploads the screen quad, empties FrameLists and fills the ProgressScreen.
ProgressScreen prepareProgressScreen(const gpu::GpuContext& gpu, gpu::ScreenPass& progressPass,
                                     gpu::ConstantBuffer& timeBuffer, gpu::GpuBuffer& screenQuad,
                                     FrameLists& frameLists);

// Runs the groups in order with their progress frames, filling `content`. The show clock
// starts between the 0.2 and 0.7 frames; the last frame follows a pause of 500 ms. Throws
// PlatformError (a missing font, a program that does not compile) or ContentError (an
// embedded model or texture that cannot be read) when the show cannot be built.
void runLoadingSequence(gpu::GpuContext& gpu, ProgressScreen& screen, ShowClock& clock,
                        ShowContent& content);

// The whole loading screen: prepares the progress screen on the state's loading-bar pass
// (built already), runs the sequence and makes room for the frame's command lists.
void loadShowState(ShowState& state, ShowClock& clock);

}  // namespace show
