#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/platform_error.h"
#include "platform/quit_request.h"

namespace platform {
namespace {

// Set by the event watch whenever an Escape key-down enters SDL's queue, so a press is seen
// even when the one-event-per-frame pump has not reached it yet. The window system's quit
// event (the window closed) is a quit request.
std::atomic<bool> escapeSeen{false};

constexpr const char* framedWindowTitle = "Glowroom";

int watchEvents(void* /*userData*/, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
    escapeSeen = true;
  }
  if (event->type == SDL_QUIT) {
    requestQuit();
  }
  return 0;
}

// SDL falls back to drivers that show nothing when there is no display; a show nobody can
// see is a failure, unless such a driver was asked for by name in SDL_VIDEODRIVER.
bool isInvisibleDriver(const char* driver) {
  const std::string name = driver != nullptr ? driver : "";
  return name == "offscreen" || name == "dummy" || name == "evdev";
}

bool driverRequestedByName(const char* driver) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return requested != nullptr && driver != nullptr && std::string(requested) == driver;
}

// An environment variable's value; an empty one counts as unset.
const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The display the environment names and SDL's driver for it. Only the window systems named
// are probed: SDL's Wayland probe without WAYLAND_DISPLAY prints a complaint of its own.
struct DisplayChoice {
  const char* requestedDriver = environmentValue("SDL_VIDEODRIVER");
  const char* x11 = environmentValue("DISPLAY");
  const char* wayland = environmentValue("WAYLAND_DISPLAY");

  const char* driver() const {
    if (requestedDriver != nullptr || (x11 != nullptr) == (wayland != nullptr)) {
      return nullptr;  // SDL's own order
    }
    return x11 != nullptr ? "x11" : "wayland";
  }

  std::string whatFailed() const {
    using namespace std::string_literals;
    if (requestedDriver != nullptr) {
      return "SDL video driver \""s + requestedDriver +
             "\" (SDL_VIDEODRIVER) could not start: " + SDL_GetError();
    }
    if (x11 != nullptr && wayland != nullptr) {
      return "neither X11 display "s + x11 + " nor Wayland display " + wayland + " could be opened";
    }
    return x11 != nullptr ? "X11 display "s + x11 + " could not be opened"
                          : "Wayland display "s + wayland + " could not be opened";
  }
};

void initVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    return;
  }
  const DisplayChoice display;
  if (display.requestedDriver == nullptr && display.x11 == nullptr && display.wayland == nullptr) {
    throw PlatformError("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // libwayland finds a display by name only under XDG_RUNTIME_DIR, and without it prints a
  // complaint of its own before failing.
  if (display.driver() != nullptr && std::string(display.driver()) == "wayland" &&
      display.wayland[0] != '/' && environmentValue("XDG_RUNTIME_DIR") == nullptr) {
    throw PlatformError(std::string("cannot open the display: Wayland display ") + display.wayland +
                        " needs XDG_RUNTIME_DIR, which is not set");
  }
  if (const char* driver = display.driver()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  }
  // Quit signals are the show's own (platform/quit_request.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw PlatformError("cannot open the display: " + display.whatFailed());
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (isInvisibleDriver(driver) && !driverRequestedByName(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw PlatformError("cannot open the display: " +
                        (display.requestedDriver == nullptr
                             ? display.whatFailed()
                             : std::string("no X11 or Wayland display is available")));
  }
  SDL_AddEventWatch(watchEvents, nullptr);
}

void checkDisplayNumber(int display) {
  const int count = SDL_GetNumVideoDisplays();
  if (display < 0 || display >= count) {
    throw NoSuchDisplay("there is no display " + std::to_string(display) + ": the screen has " +
                        std::to_string(count) + (count == 1 ? " display" : " displays") +
                        ", numbered from 0");
  }
}

}  // namespace

Window Window::createShowWindow(int display) {
  initVideo();
  checkDisplayNumber(display);
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(display, &bounds) != 0) {
    throw PlatformError(std::string("cannot read the screen size: ") + SDL_GetError());
  }
  SDL_Window* window = SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  return raised(window);
}

Window Window::createFramedWindow(int width, int height, int display) {
  initVideo();
  checkDisplayNumber(display);
  const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_Window* window = SDL_CreateWindow(framedWindowTitle, centred, centred, width, height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  return raised(window);
}

Window Window::raised(SDL_Window* window) {
  if (window == nullptr) {
    throw PlatformError(std::string("cannot create the window: ") + SDL_GetError());
  }
  SDL_RaiseWindow(window);
  return Window(window);
}

Window::Window(Window&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    if (window_ != nullptr) {
      SDL_DestroyWindow(window_);
    }
    window_ = std::exchange(other.window_, nullptr);
  }
  return *this;
}

Window::~Window() {
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
}

int Window::width() const {
  int w = 0;
  SDL_GetWindowSize(window_, &w, nullptr);
  return w;
}

int Window::height() const {
  int h = 0;
  SDL_GetWindowSize(window_, nullptr, &h);
  return h;
}

bool pumpOneEvent() {
  // SDL's own handling of the event (window exposure, focus) happens inside SDL_PollEvent;
  // the show reacts to no event itself, Escape is read by escapePressed.
  SDL_Event event;
  return SDL_PollEvent(&event) != 0;
}

bool escapePressed() {
  SDL_PumpEvents();
  const bool pressedSinceLastTest = escapeSeen.exchange(false);
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const bool held = keys != nullptr && keys[SDL_SCANCODE_ESCAPE] != 0;
  return pressedSinceLastTest || held;
}

void setCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace platform
