#pragma once

namespace core {

// Everything renders at this fixed size and is stretched to the window.
inline constexpr int renderWidth = 800;
inline constexpr int renderHeight = 600;

}  // namespace core
