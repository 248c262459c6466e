/*
 * Puts finished pictures into an SDL window in one of two ways, chosen once by the window's pixel
 * format. Where the window has suitable 32-bit pixels, the picture is stretched by the CPU
 * straight into the window's surface; otherwise it is uploaded to a texture that an SDL renderer
 * scales. Both ask placePicture for the picture's rectangle, paint the rest black, and show the
 * result last. RefreshPacer delays a present when no vertical sync does so.
 */
#include "platform/sdl_window_surface.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "softgpu/presentation/picture_placement.h"
#include "softgpu/presentation/window_stretch.h"

namespace platform {
namespace {

using softgpu::Image8;
using softgpu::ImageRows;
using softgpu::PictureRect;
using softgpu::PictureRows;
using softgpu::Scaling;
using softgpu::Surface;
using softgpu::WindowPixels;

constexpr auto refreshPeriod = std::chrono::microseconds(16667);

// Holds presents to one per `syncInterval` display refreshes of 60 per second.
class RefreshPacer {
 public:
  // Sleeps until the interval since the last present is over. With interval 1 and the last present
  // at 0 ms, a call at 10 ms sleeps until 16.667 ms, while a call at 30 ms goes on at once.
  void pace(std::uint32_t syncInterval) {
    const auto due = lastPresent_ + refreshPeriod * syncInterval;
    const auto now = std::chrono::steady_clock::now();
    if (now < due) {
      std::this_thread::sleep_until(due);
    }
    // Keeps the due time rather than the moment of waking, so that oversleeping does not add up.
    // After a late present it counts from now, so lost frames are not made up in a burst.
    lastPresent_ = std::max(now, due);
  }

 private:
  std::chrono::steady_clock::time_point lastPresent_{};
};

// Whether the window's own pixels are 32-bit with 8-bit red, green and blue: then presents
// are stretched straight into them, on all cores, and handed to the display as they are.
bool windowTakesPixels(SDL_Window* window) {
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  // RGB888 and BGR888 are SDL's names for 32-bit pixels with an unused byte, not for packed 24-bit
  // ones. The order of the colours may differ because present passes the shifts on.
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
         format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888 ||
         format == SDL_PIXELFORMAT_RGBX8888 || format == SDL_PIXELFORMAT_BGRX8888 ||
         format == SDL_PIXELFORMAT_RGBA8888 || format == SDL_PIXELFORMAT_BGRA8888;
}

// The bars beside a picture kept to its shape: up to two rectangles of the window.
int barsBeside(const PictureRect& picture, int windowWidth, int windowHeight, SDL_Rect bars[2]) {
  const int x = static_cast<int>(picture.x);
  const int y = static_cast<int>(picture.y);
  const int w = static_cast<int>(picture.width);
  const int h = static_cast<int>(picture.height);
  int count = 0;
  // A picture 1440 wide at x = 240 in a 1920x1080 window gives the bars {0, 0, 240, 1080} and
  // {1680, 0, 240, 1080}. A picture that fills the window gives 0 and leaves the array unset.
  if (w < windowWidth) {
    bars[count++] = {0, 0, x, windowHeight};
    bars[count++] = {x + w, 0, windowWidth - x - w, windowHeight};
  } else if (h < windowHeight) {
    bars[count++] = {0, 0, windowWidth, y};
    bars[count++] = {0, y + h, windowWidth, windowHeight - y - h};
  }
  return count;
}

class SdlWindowPixels final : public Surface {
 public:
  explicit SdlWindowPixels(SDL_Window* window) : window_(window) {
    // The window system's own buffer, not a texture drawn by a 3D renderer: the picture is
    // already stretched.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The first request creates the surface, so the hint has to be set before it. Asking here also
    // reports a window that cannot be drawn into at creation, not at the first frame.
    if (SDL_GetWindowSurface(window_) == nullptr) {
      throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
    }
  }

  void present(const Image8& image, std::uint32_t syncInterval) override {
    presentRows(ImageRows(image), syncInterval);
  }

  // Each picture row is made where it is stretched into the window.
  void presentRows(const PictureRows& picture, std::uint32_t syncInterval) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    // The surface may have changed since the last frame, so its format is checked each time.
    // Pixels are written below as 32-bit words; a frame for any other pixel size is dropped.
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
      return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      return;
    }
    // The picture is stretched into its own rectangle of the window, a view of the window's
    // pixels with the window's pitch; the bars beside it are black.
    const PictureRect place =
        softgpu::placePicture(picture.width(), picture.height(),
                              static_cast<std::uint32_t>(surface->w),
                              static_cast<std::uint32_t>(surface->h), scaling_);
    SDL_Rect bars[2];
    const int barCount = barsBeside(place, surface->w, surface->h, bars);
    SDL_FillRects(surface, bars, barCount, SDL_MapRGB(surface->format, 0, 0, 0));
    WindowPixels pixels;
    pixels.pitchBytes = static_cast<std::size_t>(surface->pitch);
    // Rows are stepped in bytes before the cast, columns in pixels after it. With a pitch of 7680,
    // x = 240 and y = 10 the view starts at byte 76800 + 960 = 77760.
    pixels.pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     place.y * pixels.pitchBytes) +
                    place.x;
    pixels.width = place.width;
    pixels.height = place.height;
    pixels.layout = {surface->format->Rshift, surface->format->Gshift, surface->format->Bshift};
    softgpu::stretchBilinear(picture, pixels);
    if (SDL_MUSTLOCK(surface)) {
      SDL_UnlockSurface(surface);
    }
    // Waits between stretching and showing, so the time spent stretching counts as part of the
    // interval.
    if (syncInterval > 0) {
      pacer_.pace(syncInterval);
    }
    SDL_UpdateWindowSurface(window_);
  }

  void setScaling(Scaling scaling) override { scaling_ = scaling; }

 private:
  // Not owned: the window must outlive this surface.
  SDL_Window* window_;
  Scaling scaling_ = Scaling::STRETCH;
  RefreshPacer pacer_;
};

// Any other window: an SDL renderer uploads and stretches the picture.
class SdlRendererSurface final : public Surface {
 public:
  explicit SdlRendererSurface(SDL_Window* window) {
    // SDL reads this hint when a texture is created, so it must be set before ensureTexture runs.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    // Throwing here leaks nothing, though the destructor will not run: no renderer exists yet.
    if (renderer_ == nullptr) {
      throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // Asks what the renderer really got, since the software fallback was not asked for vertical
    // sync.
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }

  ~SdlRendererSurface() override {
    // The texture goes first, because destroying the renderer also frees the textures that belong
    // to it.
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    SDL_DestroyRenderer(renderer_);
  }

  SdlRendererSurface(const SdlRendererSurface&) = delete;
  SdlRendererSurface& operator=(const SdlRendererSurface&) = delete;

  void setScaling(Scaling scaling) override { scaling_ = scaling; }

  void present(const Image8& image, std::uint32_t syncInterval) override {
    ensureTexture(image.width, image.height);
    // The last argument is the length of a source row: 4 bytes per pixel with no padding between
    // rows.
    SDL_UpdateTexture(texture_, nullptr, image.rgba.data(), static_cast<int>(image.width * 4));
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &windowWidth, &windowHeight);
    const PictureRect place =
        softgpu::placePicture(image.width, image.height, static_cast<std::uint32_t>(windowWidth),
                              static_cast<std::uint32_t>(windowHeight), scaling_);
    const SDL_Rect target{static_cast<int>(place.x), static_cast<int>(place.y),
                          static_cast<int>(place.width), static_cast<int>(place.height)};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clears the whole output on each present, since the back buffer's contents are not kept after
    // the last one; what the picture leaves uncovered becomes the black bars.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    // With vertical sync SDL_RenderPresent does the waiting, and pacing as well would wait twice.
    if (!vsync_ && syncInterval > 0) {
      pacer_.pace(syncInterval);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  void ensureTexture(std::uint32_t width, std::uint32_t height) {
    // The texture is kept from frame to frame and made anew only when the picture's size changes.
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) {
      return;
    }
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    // RGBA32 means the bytes R, G, B, A in memory order on machines of either endianness.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(width), static_cast<int>(height));
    if (texture_ == nullptr) {
      throw std::runtime_error(std::string("cannot make the window's picture: ") + SDL_GetError());
    }
    textureWidth_ = width;
    textureHeight_ = height;
  }

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t textureWidth_ = 0;
  std::uint32_t textureHeight_ = 0;
  bool vsync_ = false;
  Scaling scaling_ = Scaling::STRETCH;
  RefreshPacer pacer_;
};

}  // namespace

// The choice is final for the window, as SDL does not allow a window's surface and a renderer to
// be used together.
std::shared_ptr<softgpu::Surface> createWindowSurface(SDL_Window* window) {
  if (windowTakesPixels(window)) {
    return std::make_shared<SdlWindowPixels>(window);
  }
  return std::make_shared<SdlRendererSurface>(window);
}

}  // namespace platform
