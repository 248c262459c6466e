#include "show/driver.h"

#include "platform/clock.h"
#include "platform/music.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "show/show_clock.h"

namespace show {
namespace {

constexpr const char* musicResourceType = "WAVE";
constexpr int musicResourceId = 101;
constexpr int drawnFrameSleepMilliseconds = 4;
constexpr int shutDownPauseMilliseconds = 500;

struct Show {
  platform::Window window;
  ShowClock clock;
  platform::MusicHandle music;
};

void startUp(Show& show) {
  startShowClock(show.clock);
  show.music = platform::startMusic(platform::findResource(musicResourceType, musicResourceId));
  platform::setCursorVisible(false);
}

// One frame of the show between two readings of the show clock.
void renderFrame(Show& /*show*/, float /*showTimeBefore*/, float /*showTime*/) {}

void runFrameLoop(Show& show) {
  for (;;) {
    platform::pumpOneEvent();
    const float showTimeBefore = show.clock.showTime;
    advanceShowClock(show.clock);
    renderFrame(show, showTimeBefore, show.clock.showTime);
    platform::sleepMilliseconds(drawnFrameSleepMilliseconds);
    if (showHasEnded(platform::escapePressed(), show.clock.showTime)) {
      return;
    }
  }
}

void shutDown(Show& show) {
  platform::sleepMilliseconds(shutDownPauseMilliseconds);
  platform::freeMusic(show.music);
  platform::setCursorVisible(true);
}

}  // namespace

int runShow() {
  Show show{platform::Window::createShowWindow(), {}, {}};
  startUp(show);
  runFrameLoop(show);
  shutDown(show);
  return 0;
}

}  // namespace show
