#pragma once
// Shows presented images in an SDL window with bilinear filtering, stretched over the whole
// window or kept to their shape between black bars, as the swap chain's scaling says. Presents wait
// for the display's refresh where an SDL renderer offers vertical sync, and are otherwise paced to
// 60 per second.

#include <memory>

#include "softgpu/presentation/surface.h"

struct SDL_Window;

namespace platform {

// Throws std::runtime_error when the window can neither give its pixels nor take a renderer.
std::shared_ptr<softgpu::Surface> createWindowSurface(SDL_Window* window);

}  // namespace platform
