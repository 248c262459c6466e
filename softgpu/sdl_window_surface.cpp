/*
 * Shows finished images in an SDL window. Each present uploads the image into a streaming texture,
 * draws it over the whole window and flips. The texture is kept between calls and remade when the
 * image size changes. When the renderer does not wait for vertical sync, the calling thread sleeps
 * to keep the pace instead.
 */
#include "softgpu/sdl_window_surface.h"

#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace softgpu {
namespace {

constexpr auto refreshPeriod = std::chrono::microseconds(16667);

class SdlWindowSurface final : public Surface {
 public:
  explicit SdlWindowSurface(SDL_Window* window) {
    // SDL reads this hint when a texture is created, so it has to be set before the first
    // ensureTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
      throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // Read back from the renderer, since the software fallback was not asked for vsync.
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }

  ~SdlWindowSurface() override {
    // The texture goes first: destroying the renderer frees its textures too.
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    SDL_DestroyRenderer(renderer_);
  }

  SdlWindowSurface(const SdlWindowSurface&) = delete;
  SdlWindowSurface& operator=(const SdlWindowSurface&) = delete;

  void present(const Image8& image, std::uint32_t syncInterval) override {
    ensureTexture(image.width, image.height);
    SDL_UpdateTexture(texture_, nullptr, image.rgba.data(), static_cast<int>(image.width * 4));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);  // stretched over the window
    if (!vsync_ && syncInterval > 0) {
      paceToRefresh(syncInterval);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  void ensureTexture(std::uint32_t width, std::uint32_t height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) {
      return;
    }
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    // Assigned before the check, so a failure leaves texture_ null and the next present tries
    // again.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(width), static_cast<int>(height));
    if (texture_ == nullptr) {
      throw std::runtime_error(std::string("cannot make the window's picture: ") + SDL_GetError());
    }
    textureWidth_ = width;
    textureHeight_ = height;
  }

  void paceToRefresh(std::uint32_t syncInterval) {
    // An interval of 2 makes the frame due 33334 microseconds after the last one.
    const auto due = lastPresent_ + refreshPeriod * syncInterval;
    const auto now = std::chrono::steady_clock::now();
    if (now < due) {
      std::this_thread::sleep_until(due);
    }
    // After a sleep the due time counts, so late wake-ups do not add up; a late frame restarts the
    // pace from now, without a burst to catch up.
    lastPresent_ = std::max(now, due);
  }

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t textureWidth_ = 0;
  std::uint32_t textureHeight_ = 0;
  bool vsync_ = false;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace

std::shared_ptr<Surface> createWindowSurface(SDL_Window* window) {
  return std::make_shared<SdlWindowSurface>(window);
}

}  // namespace softgpu
