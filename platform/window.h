#pragma once
// The show's window on SDL2: borderless, without a title, covering the whole screen.

struct SDL_Window;

namespace platform {

class Window {
 public:
  // Opens the window over the whole of the first display. Throws PlatformError when there is
  // no display or the window cannot be made.
  static Window createShowWindow();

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
  SDL_Window* window_ = nullptr;
};

// Takes at most one pending window event off the queue and handles it. Returns whether there
// was one.
bool pumpOneEvent();

// True when Escape is held now or was pressed since the previous call.
bool escapePressed();

void setCursorVisible(bool visible);

}  // namespace platform
