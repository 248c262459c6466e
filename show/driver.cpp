/*
 * Runs the show from opening the window to tearing it down, with one Show object shared by the
 * stages. The GPU context is made from the window, the progress pass comes before loading because
 * the bar is drawn while the content is built, and the frame loop follows once loading has
 * finished. The loop runs one frame at a time until a stop request or the show time ends it, and
 * the shut-down then releases the music, the GPU and the content.
 */
#include "show/driver.h"

#include <cstdio>
#include <span>

#include "gpu/gpu_context.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/music.h"
#include "platform/quit_request.h"
#include "platform/resources.h"
#include "platform/sdl_window_surface.h"
#include "platform/wave_image.h"
#include "platform/window.h"
#include "show/frame.h"
#include "show/frame_stats.h"
#include "show/loading_sequence.h"
#include "show/show_clock.h"
#include "softgpu/api/device_settings.h"

namespace show {
namespace {

constexpr const char* musicResourceType = "WAVE";
constexpr int musicResourceId = 101;
constexpr int shutDownPauseMilliseconds = 500;
constexpr const char* noRayTracingMessage = "CheckDXRSupport = false";

// Members are destroyed in reverse order, so the window, whose handle the GPU surface is made
// from, outlives the state holding the GPU context.
struct Show {
  platform::Window window;
  ShowClock clock;
  platform::MusicHandle music;
  ShowState state;
};

platform::Window openWindow(const ShowOptions& options) {
  if (options.framedWindow) {
    return platform::Window::createFramedWindow(options.windowSize.width, options.windowSize.height,
                                                options.display);
  }
  return platform::Window::createShowWindow(options.display);
}

void startGpu(Show& show, const ShowOptions& options) {
  const softgpu::Scaling scaling =
      options.keepAspect ? softgpu::Scaling::ASPECT_RATIO_STRETCH : softgpu::Scaling::STRETCH;
  const softgpu::HResult result =
      gpu::initGpuContext(show.state.gpu, platform::createWindowSurface(show.window.sdlWindow()),
                          options.renderSize, scaling);
  std::printf("init=%d\n", result);
  // Pushes the line out at once even when stdout is a pipe or file and would otherwise buffer it.
  std::fflush(stdout);
}

// A missing music resource plays nothing without a word; a damaged one says why.
void reportUnplayableMusic(std::span<const std::byte> image) {
  const platform::WaveCheck check = platform::checkWaveImage(image);
  if (!image.empty() && !check.playable()) {
    std::fprintf(stderr, "glowroom: the music is not played: %s\n", check.problem.c_str());
  }
}

// Builds everything while the loading bar fills, then starts the music.
void loadShow(Show& show) {
  loadShowState(show.state, show.clock);
  const std::span<const std::byte> music =
      platform::findResource(musicResourceType, musicResourceId);
  reportUnplayableMusic(music);
  show.music = platform::startMusic(music);
  platform::setCursorVisible(false);
}

void runFrameLoop(Show& show) {
  FrameStats stats(statsRequested());
  for (;;) {
    stats.frameStarts(show.clock.showTime);
    platform::pumpOneEvent();
    runFrame(show.state, show.clock, platform::readMonotonicNanoseconds, showSceneSchedule, &stats);
    // Asked after the frame, so a stop request that arrives during this pass still lets the frame
    // be presented, and the end test uses the advanced show time.
    const bool stopAsked = platform::escapePressed() || platform::quitRequested();
    if (showHasEnded(stopAsked, show.clock.showTime)) {
      return;
    }
  }
}

// The music handle is held through the half-second pause, and the GPU is shut down before the
// content and the time buffer are destroyed.
void shutDown(Show& show) {
  platform::sleepMilliseconds(shutDownPauseMilliseconds);
  platform::freeMusic(show.music);
  gpu::shutdownGpu(show.state.gpu);
  platform::setCursorVisible(true);
  destroyShowContent(show.state.content);
  gpu::destroyConstantBuffer(show.state.timeBuffer);
}

}  // namespace

int runShow(const ShowOptions& options) {
  softgpu::checkDeviceSettings();
  Show show{openWindow(options), {}, {}, {}};
  show.state.denoise = options.denoise;
  startGpu(show, options);
  buildProgressPass(show.state.gpu, show.state.progressPass);
  // Tested before loadShow, so the show's content is not yet loaded and no music has started when
  // the message appears.
  if (!gpu::supportsRayTracing(show.state.gpu)) {
    platform::showMessageBox(noRayTracingMessage);
    return 0;
  }
  loadShow(show);
  runFrameLoop(show);
  shutDown(show);
  return 0;
}

}  // namespace show
