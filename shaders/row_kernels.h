#pragma once
// Shared pieces of the row forms of the native programs.
//
// A row form shades a run of up to softgpu::maxRowPixels pixels with the same arithmetic as
// the program's per-pixel form, one pixel per vector lane: structure-of-arrays scratch,
// straight loops the compiler vectorises, and results identical to the per-pixel form. The
// shaders library is built with -ffp-contract=off (no fused multiply-add may change a
// result) and -fno-math-errno (so sqrt vectorises; its values are unchanged).

#include <cmath>

#include "softgpu/processor/isa.h"
#include "softgpu/shading/program.h"

// GLOWROOM_KERNEL_FORMS(name, (parameters), (arguments)) compiles the function `name##Body`
// (always inline, written once) for each instruction-set path and defines
// `name##ForActiveIsa()`, which gives the form for the path softgpu::activeIsa() names. None of
// the targets enables FMA contraction (see above). Only x86-64 has more than one path;
// elsewhere the one form is compiled for the processor the build targets.
// GLOWROOM_ROW_KERNEL(name) does it for a row function (softgpu::RowFunction).
#if defined(__x86_64__)
#define GLOWROOM_KERNEL_FORMS(name, parameters, arguments)                     \
  [[gnu::flatten]] void name##Baseline parameters {                            \
    name##Body arguments;                                                      \
  }                                                                            \
  [[gnu::flatten, gnu::target("avx2")]] void name##Avx2 parameters {           \
    name##Body arguments;                                                      \
  }                                                                            \
  [[gnu::flatten, gnu::target("avx512f")]] void name##Avx512 parameters {      \
    name##Body arguments;                                                      \
  }                                                                            \
  auto name##ForActiveIsa() {                                                  \
    return softgpu::forActiveIsa(&name##Baseline, &name##Avx2, &name##Avx512); \
  }
#else
#define GLOWROOM_KERNEL_FORMS(name, parameters, arguments) \
  auto name##ForActiveIsa() {                              \
    return &name##Body;                                    \
  }
#endif
// GLOWROOM_LANE_KERNEL_FORMS(name, (parameters), (arguments)) does the same for a body written
// for a number of lanes, `template <int Lanes> name##Body`, in the compiler's vector notation:
// each path gets the lanes of its widest registers (4 on the baseline and on other processors,
// 8 with AVX2, 16 with AVX-512).
#if defined(__x86_64__)
#define GLOWROOM_LANE_KERNEL_FORMS(name, parameters, arguments)                \
  [[gnu::flatten]] void name##Baseline parameters {                            \
    name##Body<4> arguments;                                                   \
  }                                                                            \
  [[gnu::flatten, gnu::target("avx2")]] void name##Avx2 parameters {           \
    name##Body<8> arguments;                                                   \
  }                                                                            \
  [[gnu::flatten, gnu::target("avx512f")]] void name##Avx512 parameters {      \
    name##Body<16> arguments;                                                  \
  }                                                                            \
  auto name##ForActiveIsa() {                                                  \
    return softgpu::forActiveIsa(&name##Baseline, &name##Avx2, &name##Avx512); \
  }
#else
#define GLOWROOM_LANE_KERNEL_FORMS(name, parameters, arguments) \
  auto name##ForActiveIsa() {                                   \
    return &name##Body<4>;                                      \
  }
#endif
#define GLOWROOM_ROW_KERNEL(name)                                                                 \
  GLOWROOM_KERNEL_FORMS(name, (const softgpu::PixelRow& row, const void* drawState, float* rgba), \
                        (row, drawState, rgba))

namespace shaders {

// Colour channels of a run, one array each.
struct RowColours {
  alignas(64) float r[softgpu::maxRowPixels];
  alignas(64) float g[softgpu::maxRowPixels];
  alignas(64) float b[softgpu::maxRowPixels];
  alignas(64) float a[softgpu::maxRowPixels];
};

// The smallest and largest finite-or-infinite value of a run, NaN left out: every pixel
// whose value is not NaN lies inside. Empty (lowest > highest) when all are NaN.
struct RowRange {
  float lowest = INFINITY;
  float highest = -INFINITY;
  bool finite() const { return std::isfinite(lowest) && std::isfinite(highest); }
};

inline RowRange rangeOf(const float* values, int count) {
  RowRange range;
  for (int i = 0; i < count; ++i) {
    range.lowest = values[i] < range.lowest ? values[i] : range.lowest;
    range.highest = values[i] > range.highest ? values[i] : range.highest;
  }
  return range;
}

// Writes the channels of a run interleaved, four floats per pixel.
inline void storeInterleaved(const RowColours& colours, int count, float* rgba) {
  for (int i = 0; i < count; ++i) {
    rgba[i * 4] = colours.r[i];
    rgba[i * 4 + 1] = colours.g[i];
    rgba[i * 4 + 2] = colours.b[i];
    rgba[i * 4 + 3] = colours.a[i];
  }
}

}  // namespace shaders
