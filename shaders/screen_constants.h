#pragma once
// Constant-buffer layouts shared by the screen programs and the host code that fills them.

#include <cstddef>

namespace shaders {

// b0 of the loading bar (and later the backgrounds and the composite): one float at byte 0,
// written by gpu::setFloat.
struct TimeConstants {
  float time;
};

static_assert(sizeof(TimeConstants) == 4 && offsetof(TimeConstants, time) == 0);

}  // namespace shaders

namespace shaders {

// b0 and b1 of the sprite: its clip-space offset, one float each at byte 0.
struct SpriteOffsetX {
  float s1;
};
struct SpriteOffsetY {
  float s2;
};

static_assert(sizeof(SpriteOffsetX) == 4 && sizeof(SpriteOffsetY) == 4);

// b0 of the coloured mesh: the transposed model-view-projection product, bytes 0 to 63,
// written by gpu::setMatrix.
struct MeshConstants {
  float mvp[4][4];
};

static_assert(sizeof(MeshConstants) == 64 && offsetof(MeshConstants, mvp) == 0);

// b0 of the a-trous filter.
struct FilterConstants {
  float width;  // of the images, in texels
  float height;
  float c_phi;    // how fast the weight falls with the colour difference
  float n_phi;    // ... with the normal difference
  float p_phi;    // ... with the world-position difference
  int stepwidth;  // texels between taps, a 32-bit integer
};

static_assert(sizeof(int) == 4 && sizeof(FilterConstants) == 24);
static_assert(offsetof(FilterConstants, width) == 0 && offsetof(FilterConstants, height) == 4 &&
              offsetof(FilterConstants, c_phi) == 8 && offsetof(FilterConstants, n_phi) == 12 &&
              offsetof(FilterConstants, p_phi) == 16 && offsetof(FilterConstants, stepwidth) == 20);

}  // namespace shaders
