#include "show/driver.h"

#include <cstdio>

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "platform/clock.h"
#include "platform/music.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "show/loading_sequence.h"
#include "show/progress_screen.h"
#include "show/show_clock.h"
#include "show/show_content.h"
#include "softgpu/sdl_window_surface.h"

namespace show {
namespace {

constexpr const char* musicResourceType = "WAVE";
constexpr int musicResourceId = 101;
constexpr int drawnFrameSleepMilliseconds = 4;
constexpr int emptyFrameSleepMilliseconds = 16;
constexpr int shutDownPauseMilliseconds = 500;
constexpr std::size_t frameListCapacity = 256;
constexpr const char* noRayTracingMessage = "CheckDXRSupport = false";

struct Show {
  platform::Window window;
  ShowClock clock;
  platform::MusicHandle music;
  gpu::GpuContext gpu;
  gpu::ScreenPass progressPass;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer screenQuad;
  FrameLists frameLists;
  ShowContent content;
};

void startGpu(Show& show) {
  const softgpu::HResult result =
      gpu::initGpuContext(show.gpu, softgpu::createWindowSurface(show.window.sdlWindow()));
  std::printf("init=%d\n", result);
  std::fflush(stdout);
}

// Builds everything while the loading bar fills, then starts the music.
void loadShow(Show& show) {
  ProgressScreen screen = prepareProgressScreen(show.gpu, show.progressPass, show.timeBuffer,
                                                show.screenQuad, show.frameLists);
  runLoadingSequence(show.gpu, screen, show.clock, show.content);
  show.music = platform::startMusic(platform::findResource(musicResourceType, musicResourceId));
  platform::setCursorVisible(false);
  show.frameLists.reserve(frameListCapacity);
}

// One frame of the show between two readings of the show clock, recorded into the frame's
// command lists in the order they are submitted. Returns whether anything was drawn.
bool renderFrame(Show& show, float /*showTimeBefore*/, float showTime) {
  ShowContent& content = show.content;
  const passes::ScreenFrame frame{show.gpu, show.frameLists, show.screenQuad, showTime};
  passes::drawScreenBackgrounds(frame, content.passes, content.effectTargets, show.timeBuffer);
  passes::drawSprite(frame, content.passes, content.effectTargets, content.spriteOffsetBuffers,
                     clearColour);
  passes::drawComposite(frame, content.passes, show.timeBuffer, content.outputCopies[0]);
  return true;
}

void runFrameLoop(Show& show) {
  for (;;) {
    show.frameLists.clear();
    platform::pumpOneEvent();
    const float showTimeBefore = show.clock.showTime;
    advanceShowClock(show.clock);
    gpu::resetFrameAllocator(show.gpu);
    const bool drawn = renderFrame(show, showTimeBefore, show.clock.showTime);
    gpu::executeCommandLists(show.gpu, show.frameLists);
    gpu::waitForGpu(show.gpu);
    platform::sleepMilliseconds(drawn ? drawnFrameSleepMilliseconds : emptyFrameSleepMilliseconds);
    gpu::presentFrame(show.gpu);
    if (showHasEnded(platform::escapePressed(), show.clock.showTime)) {
      return;
    }
  }
}

void shutDown(Show& show) {
  platform::sleepMilliseconds(shutDownPauseMilliseconds);
  platform::freeMusic(show.music);
  gpu::shutdownGpu(show.gpu);
  platform::setCursorVisible(true);
  destroyShowContent(show.content);
  gpu::destroyConstantBuffer(show.timeBuffer);
}

}  // namespace

int runShow() {
  Show show{platform::Window::createShowWindow(), {}, {}, {}, {}, {}, {}, {}, {}};
  startGpu(show);
  buildProgressPass(show.gpu, show.progressPass);
  if (!gpu::supportsRayTracing(show.gpu)) {
    platform::showMessageBox(noRayTracingMessage);
    return 0;
  }
  loadShow(show);
  runFrameLoop(show);
  shutDown(show);
  return 0;
}

}  // namespace show
