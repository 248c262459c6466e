#pragma once

namespace core {

// The show's own render size; everything renders at the chosen size and is stretched to the
// window (or kept to its shape, when asked).
inline constexpr int renderWidth = 800;
inline constexpr int renderHeight = 600;

// The render size chosen for a run: the offscreen targets, the ray-tracing outputs and their
// copies, the swap chain, every viewport and scissor and the main camera's aspect follow it.
struct RenderSize {
  int width = renderWidth;
  int height = renderHeight;

  float aspect() const { return static_cast<float>(width) / static_cast<float>(height); }
  friend bool operator==(const RenderSize&, const RenderSize&) = default;
};

inline constexpr RenderSize defaultRenderSize{};
inline constexpr RenderSize smallestRenderSize{64, 48};
inline constexpr RenderSize largestRenderSize{7680, 4320};

inline constexpr bool isAcceptedRenderSize(const RenderSize& size) {
  return size.width >= smallestRenderSize.width && size.height >= smallestRenderSize.height &&
         size.width <= largestRenderSize.width && size.height <= largestRenderSize.height;
}

}  // namespace core
