#pragma once
// The show's window on SDL2: borderless, without a title, covering the whole of one display;
// or, for watching beside other work, a normal window with a frame and a title.

struct SDL_Window;

namespace platform {

class Window {
 public:
  // Opens the window over the whole of display `display` (0 is the first). Throws
  // NoSuchDisplay for a display number the screen does not have, PlatformError when there is
  // no display or the window cannot be made.
  static Window createShowWindow(int display = 0);

  // Opens a decorated, resizable window titled "Glowroom" of width x height pixels, centred
  // on display `display`. Throws as createShowWindow.
  static Window createFramedWindow(int width, int height, int display = 0);

  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  SDL_Window* sdlWindow() const { return window_; }
  int width() const;
  int height() const;

 private:
  explicit Window(SDL_Window* window) : window_(window) {}
  // Raises a newly made window; throws PlatformError when it could not be made (null).
  static Window raised(SDL_Window* window);
  SDL_Window* window_ = nullptr;
};

// Takes at most one pending window event off the queue and handles it. Returns whether there
// was one.
bool pumpOneEvent();

// True when Escape is held now or was pressed since the previous call.
bool escapePressed();

void setCursorVisible(bool visible);

}  // namespace platform
