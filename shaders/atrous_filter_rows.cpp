#include "shaders/atrous_filter_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "shaders/row_kernels.h"
#include "softgpu/memory/half.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The lane helpers below take and give vectors wider than the baseline's registers; they
// are always inlined into the form of their own path, so no call passes a vector across an
// ABI, which is what -Wpsabi warns of.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace shaders {
namespace {

// Registers as in the per-pixel form.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t normalRegister = 1;
constexpr std::uint32_t worldRegister = 2;

constexpr float largestHalf = 65504.0f;
constexpr float log2OfE = 1.44269504088896341f;

constexpr std::array<float, 5> kernelRow = {1.0f / 16.0f, 4.0f / 16.0f, 6.0f / 16.0f, 4.0f / 16.0f,
                                            1.0f / 16.0f};

// The 24 outer taps: their row and column in the 5 x 5 kernel, and log2 of their kernel
// weight.
struct OuterTaps {
  std::array<int, 24> row{};
  std::array<int, 24> column{};
  std::array<float, 24> log2OfKernel{};
};

OuterTaps makeOuterTaps() {
  OuterTaps taps;
  int tap = 0;
  for (int ty = 0; ty < 5; ++ty) {
    for (int tx = 0; tx < 5; ++tx) {
      if (ty != 2 || tx != 2) {
        taps.row[static_cast<std::size_t>(tap)] = ty;
        taps.column[static_cast<std::size_t>(tap)] = tx;
        taps.log2OfKernel[static_cast<std::size_t>(tap)] = std::log2(
            kernelRow[static_cast<std::size_t>(ty)] * kernelRow[static_cast<std::size_t>(tx)]);
        ++tap;
      }
    }
  }
  return taps;
}

const OuterTaps outerTaps = makeOuterTaps();
const std::array<int, 24>& tapRow = outerTaps.row;
const std::array<int, 24>& tapColumn = outerTaps.column;
const std::array<float, 24>& log2OfKernel = outerTaps.log2OfKernel;

// The widest path's lanes: runs are shaded in blocks of this many pixels at most, and the
// scratch rows reach that far past a run.
constexpr int widestLanes = 16;

// `Lanes` floats or 32-bit integers in one vector of the compiler's notation.
template <int Lanes>
struct LaneTypes {
  typedef float Floats __attribute__((vector_size(Lanes * sizeof(float))));
  typedef std::uint32_t Bits __attribute__((vector_size(Lanes * sizeof(float))));
};

template <int Lanes>
using Floats = typename LaneTypes<Lanes>::Floats;
template <int Lanes>
using Bits = typename LaneTypes<Lanes>::Bits;

template <int Lanes>
[[gnu::always_inline]] inline Floats<Lanes> loadLanes(const float* from) {
  Floats<Lanes> lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

template <int Lanes>
[[gnu::always_inline]] inline void storeLanes(const Floats<Lanes>& lanes, float* to) {
  std::memcpy(to, &lanes, sizeof lanes);
}

// 2^y for y <= 0 (`exponent`), lane by lane, without branches: 2^y = 2^n 2^f, n = round(y),
// |f| <= 1/2; 2^f by Cephes' polynomial for exp2f (within 2e-7 relative); 2^n added to the
// exponent bits. Adding 1.5 * 2^23 rounds y to an integer and leaves n in the low bits of the
// sum. Below -125 (where 2^y is below 3e-38) the result stays at 2^-125, where 2^n still has
// its exponent bits. The clamp compares bits: of two non-positive floats the one of larger
// magnitude has the larger bits (one integer operation, where comparing floats would take
// two).
template <int Lanes>
[[gnu::always_inline]] inline Floats<Lanes> exp2OfNonPositiveLanes(const Floats<Lanes>& exponent) {
  using V = Floats<Lanes>;
  constexpr float roundingBias = 12582912.0f;
  constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(-125.0f);
  const Bits<Lanes> bits = std::bit_cast<Bits<Lanes>>(exponent);
  const V y = std::bit_cast<V>(bits < lowest ? bits : Bits<Lanes>{} + lowest);
  const V biased = y + roundingBias;
  const V f = y - (biased - roundingBias);
  V p = f * 1.535336188319500e-4f + 1.339887440266574e-3f;
  p = p * f + 9.618437357674640e-3f;
  p = p * f + 5.550332471162809e-2f;
  p = p * f + 2.402264791363012e-1f;
  p = p * f + 6.931472028550421e-1f;
  p = p * f + 1.0f;
  return std::bit_cast<V>(std::bit_cast<Bits<Lanes>>(p) +
                          (std::bit_cast<Bits<Lanes>>(biased) << 23));
}

int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

// Colours as the per-pixel form reads them: not-a-number as black, infinity as the largest
// half float.
float shownChannel(float value) {
  return std::isnan(value) ? 0.0f : std::min(value, largestHalf);
}

// How a row of an image is read into planes: colours as the per-pixel form reads them when
// `shown` is set, and every channel times `scale`.
struct ImageReading {
  bool shown = false;
  float scale = 1.0f;
};

#if defined(__x86_64__)
// Splits `count` half-float texels (a multiple of 16) into three planes of floats, alpha left
// out: four conversions give 16 texels of four channels, and shuffles gather each channel's 16
// values. Only the conversion is an intrinsic (its zero-masking form with every lane set: the
// plain one starts from an undefined register, which GCC 12 warns of as uninitialised).
[[gnu::target("avx512f")]] void splitHalfTexelsAvx512(const std::byte* texels, int count,
                                                      ImageReading reading,
                                                      float* const planes[3]) {
  using V = Floats<16>;
  using Half = float __attribute__((vector_size(8 * sizeof(float))));
  const V largest = V{} + largestHalf;
  for (int k = 0; k < count; k += 16) {
    const auto* at = reinterpret_cast<const __m256i*>(texels + static_cast<std::size_t>(k) * 8);
    const V t0 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at));
    const V t1 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 1));
    const V t2 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 2));
    const V t3 = _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(at + 3));
    const V channels[3] = {
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 0, 4, 8, 12, 16, 20, 24, 28)),
                                Half(__builtin_shufflevector(t2, t3, 0, 4, 8, 12, 16, 20, 24, 28)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 1, 5, 9, 13, 17, 21, 25, 29)),
                                Half(__builtin_shufflevector(t2, t3, 1, 5, 9, 13, 17, 21, 25, 29)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
        __builtin_shufflevector(Half(__builtin_shufflevector(t0, t1, 2, 6, 10, 14, 18, 22, 26, 30)),
                                Half(__builtin_shufflevector(t2, t3, 2, 6, 10, 14, 18, 22, 26, 30)),
                                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
    for (int c = 0; c < 3; ++c) {
      V plane = channels[c];
      if (reading.shown) {
        // plane != plane only for not-a-number, for which plane < largest is false too.
        plane = plane != plane ? V{} : (plane < largest ? plane : largest);
      }
      storeLanes<16>(plane * reading.scale, planes[c] + k);
    }
  }
}
#endif

// Texels first .. first + count of row y of an image (columns wrapping around it, as the
// filter's sampler wraps) split into three planes; colours as the per-pixel form reads them
// and scaled as `reading` says. `texels` has room for four floats per texel.
template <int Lanes>
void splitRow(const softgpu::TextureView& image, int first, int y, int count, ImageReading reading,
              float* texels, float* const planes[3]) {
  const int width = static_cast<int>(image.width);
  const std::byte* row = image.texels + std::size_t{image.rowPitch} * static_cast<std::size_t>(y);
  const bool halves = image.format == softgpu::Format::R16G16B16A16_FLOAT;
  for (int k = 0; k < count;) {
    const int x = wrap(first + k, width);
    int run = std::min(count - k, width - x);
#if defined(__x86_64__)
    // Whole vectors of 16 texels; a last one that is not whole is converted whole too when the
    // image row has the texels (the planes have room for them), else texel by texel.
    const int whole = (run + 15) / 16 * 16;
    if (Lanes == 16 && halves && (run >= 16 || x + whole <= width)) {
      run = x + whole <= width ? run : run - run % 16;
      float* const from[3] = {planes[0] + k, planes[1] + k, planes[2] + k};
      splitHalfTexelsAvx512(row + static_cast<std::size_t>(x) * 8, (run + 15) / 16 * 16, reading,
                            from);
      k += run;
      continue;
    }
#endif
    if (halves) {
      softgpu::halfBytesToFloats(row + static_cast<std::size_t>(x) * 8, texels,
                                 static_cast<std::size_t>(run) * 4);
    } else {
      for (int i = 0; i < run; ++i) {
        const core::Float4 texel = softgpu::loadTexel(image, static_cast<std::uint32_t>(x + i),
                                                      static_cast<std::uint32_t>(y));
        float* to = texels + i * 4;
        to[0] = texel.x;
        to[1] = texel.y;
        to[2] = texel.z;
        to[3] = texel.w;
      }
    }
    for (int c = 0; c < 3; ++c) {
      float* __restrict plane = planes[c] + k;
      for (int i = 0; i < run; ++i) {
        const float value = texels[i * 4 + c];
        plane[i] = (reading.shown ? shownChannel(value) : value) * reading.scale;
      }
    }
    k += run;
  }
}

// Floats from a 64-byte boundary on: planes whose length is a whole number of the widest
// vectors then start on cache lines, and the taps of the longer steps load whole lines.
class AlignedFloats {
 public:
  void assign(std::size_t count, float value) {
    storage_.assign(count + lineFloats, value);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    offset_ = (lineFloats - address / sizeof(float) % lineFloats) % lineFloats;
  }
  float* data() { return storage_.data() + offset_; }
  std::size_t size() const { return storage_.empty() ? 0 : storage_.size() - lineFloats; }

 private:
  static constexpr std::size_t lineFloats = 64 / sizeof(float);
  std::vector<float> storage_;
  std::size_t offset_ = 0;
};

// Tap rows split into planes, kept per thread for the next runs of the same draw: the runs of
// a raster tile come one row after another, and each reads the rows the runs above it read
// (pass k's five tap rows lie 2^k rows apart). A row is found by the draw, the image, its
// row number before wrapping and the texels it covers; a slot per row number modulo
// `slotCount`, so that the five rows of one run never share a slot while 4 steps are fewer
// than `slotCount` rows. A slot holds the nine planes of its row (three channels of each
// image) `planeStride` floats apart, so that a tap finds all nine from one address. Runs
// whose rows do not fit, or whose steps are longer, go by the run's own scratch, laid out
// alike with a stride of their own.
class TapRowCache {
 public:
  static constexpr int slotCount = 128;
  static constexpr int planeStride = 256;

  // Whether the rows of a run of `span` texels at `step` can be kept (a conversion may write a
  // whole vector past a row's end).
  static bool keeps(int span, int step) {
    return 4 * step < slotCount && span + widestLanes <= planeStride;
  }

  // The first plane of a row's slot, its image's three planes converted now unless the slot
  // already holds them.
  const float* row(int image, const softgpu::TextureView& view, std::uint64_t draw, int unwrappedY,
                   int first, int count, ImageReading reading,
                   void (*split)(const softgpu::TextureView&, int, int, int, ImageReading, float*,
                                 float* const[3])) {
    if (storage_.size() == 0) {
      storage_.assign(std::size_t{slotCount} * 9 * planeStride, 0.0f);
      texels_.resize(std::size_t{planeStride} * 4);
    }
    const int slot = wrap(unwrappedY, slotCount);
    float* const base =
        storage_.data() + std::size_t{planeStride} * 9 * static_cast<std::size_t>(slot);
    Key& key = keys_[image][slot];
    if (key.draw != draw || key.y != unwrappedY || key.first != first || key.count != count) {
      float* const planes[3] = {base + (image * 3) * planeStride,
                                base + (image * 3 + 1) * planeStride,
                                base + (image * 3 + 2) * planeStride};
      split(view, first, wrap(unwrappedY, static_cast<int>(view.height)), count, reading,
            texels_.data(), planes);
      key = {draw, unwrappedY, first, count};
    }
    return base;
  }

  // The nine planes of tap row `ty` of a run whose rows are not kept, `stride` floats apart.
  float* scratch(int ty, int stride) {
    const auto needed = static_cast<std::size_t>(stride) * 9 * 5;
    if (scratch_.size() < needed) {
      scratch_.assign(needed, 0.0f);
    }
    texels_.resize(std::max(texels_.size(), static_cast<std::size_t>(stride) * 4));
    return scratch_.data() + static_cast<std::size_t>(stride) * 9 * static_cast<std::size_t>(ty);
  }

  float* texels() { return texels_.data(); }

 private:
  struct Key {
    std::uint64_t draw = 0;
    int y = 0;
    int first = 0;
    int count = 0;
  };

  AlignedFloats storage_;
  AlignedFloats scratch_;
  std::vector<float> texels_;
  Key keys_[3][slotCount];
};

TapRowCache& tapRowCache() {
  thread_local TapRowCache cache;
  return cache;
}

// Shades `count` pixels in blocks of `Lanes` from the nine planes of each tap row (`rows`, the
// planes `FixedStride` floats apart, or `stride` when that is 0). Each block keeps its centre
// texels and its sums in registers while the 24 outer taps go by.
template <int Lanes, int FixedStride>
[[gnu::always_inline]] inline void shadeBlocks(int count, int blocks, int step,
                                               const float* const rows[5], int stride,
                                               float unscaleColour, float* rgba) {
  using V = Floats<Lanes>;
  const int s = FixedStride != 0 ? FixedStride : stride;
  const float centreKernel = kernelRow[2] * kernelRow[2];
  for (int block = 0; block < blocks; ++block) {
    // The centre tap weighs its kernel weight exactly: its three distances are 0.
    const float* const centre = rows[2] + 2 * step + block * Lanes;
    const V cr = loadLanes<Lanes>(centre);
    const V cg = loadLanes<Lanes>(centre + s);
    const V cb = loadLanes<Lanes>(centre + 2 * s);
    const V nx = loadLanes<Lanes>(centre + 3 * s);
    const V ny = loadLanes<Lanes>(centre + 4 * s);
    const V nz = loadLanes<Lanes>(centre + 5 * s);
    const V px = loadLanes<Lanes>(centre + 6 * s);
    const V py = loadLanes<Lanes>(centre + 7 * s);
    const V pz = loadLanes<Lanes>(centre + 8 * s);
    V sumR = cr * centreKernel;
    V sumG = cg * centreKernel;
    V sumB = cb * centreKernel;
    V sumWeight = V{} + centreKernel;

    for (int tap = 0; tap < 24; ++tap) {
      const float* const at = rows[tapRow[tap]] + tapColumn[tap] * step + block * Lanes;
      const V tr = loadLanes<Lanes>(at);
      const V tg = loadLanes<Lanes>(at + s);
      const V tb = loadLanes<Lanes>(at + 2 * s);
      const V dr = cr - tr;
      const V dg = cg - tg;
      const V db = cb - tb;
      const V dnx = nx - loadLanes<Lanes>(at + 3 * s);
      const V dny = ny - loadLanes<Lanes>(at + 4 * s);
      const V dnz = nz - loadLanes<Lanes>(at + 5 * s);
      const V dpx = px - loadLanes<Lanes>(at + 6 * s);
      const V dpy = py - loadLanes<Lanes>(at + 7 * s);
      const V dpz = pz - loadLanes<Lanes>(at + 8 * s);
      // The exponent in two chains of dependent operations: the colour's terms, and the
      // normal's and position's.
      const V colour = log2OfKernel[tap] - dr * dr - dg * dg - db * db;
      const V shape = dnx * dnx + dny * dny + dnz * dnz + dpx * dpx + dpy * dpy + dpz * dpz;
      const V weight = exp2OfNonPositiveLanes<Lanes>(colour - shape);
      sumR += tr * weight;
      sumG += tg * weight;
      sumB += tb * weight;
      sumWeight += weight;
    }

    // The block's results, interleaved; lanes past the run are left out.
    alignas(64) float r[Lanes];
    alignas(64) float g[Lanes];
    alignas(64) float b[Lanes];
    const V unscale = unscaleColour / sumWeight;
    storeLanes<Lanes>(sumR * unscale, r);
    storeLanes<Lanes>(sumG * unscale, g);
    storeLanes<Lanes>(sumB * unscale, b);
    const int lanes = std::min(Lanes, count - block * Lanes);
    float* out = rgba + block * Lanes * 4;
    for (int i = 0; i < lanes; ++i) {
      out[i * 4] = r[i];
      out[i * 4 + 1] = g[i];
      out[i * 4 + 2] = b[i];
      out[i * 4 + 3] = 1.0f;
    }
  }
}

// Shades a run: reads its tap rows and shades its blocks. A tap's weight, its three exponentials
// and its kernel weight, is one power of 2 of the sum of their exponents: log2(e) times the scaled
// squared differences, and log2 of the kernel weight.
template <int Lanes>
[[gnu::always_inline]] inline void filterRunBody(const softgpu::PixelRow& row,
                                                 const AtrousRowState& state, float* rgba) {
  const FilterConstants& cb = state.constants;
  // A step of 0 or less reads every tap at the centre (the per-pixel form would divide the
  // normal term by 0); the fast form takes 1 there.
  const int step = std::max(cb.stepwidth, 1);
  const int width = static_cast<int>(state.render.width);
  const int height = static_cast<int>(state.render.height);
  // The run covers texels x .. x + count - 1 of row y of the images; the tap rows reach to
  // the end of the last block.
  const int x = static_cast<int>(std::floor(row.varyings[0][0] * static_cast<float>(width)));
  const int y = static_cast<int>(std::floor(row.varyings[1][0] * static_cast<float>(height)));
  const int blocks = (row.count + Lanes - 1) / Lanes;
  const int span = blocks * Lanes + 4 * step;

  // A tap's exponent is the sum of its squared differences, each times its image's scale:
  // the rows are read scaled by the scales' square roots, so that the squared differences of
  // the scaled values are the terms. The colour sums add scaled colours, unscaled at the end.
  const float scales[3] = {log2OfE / cb.c_phi,
                           log2OfE / (static_cast<float>(step * step) * cb.n_phi),
                           log2OfE / cb.p_phi};
  const ImageReading readings[3] = {
      {true, std::sqrt(scales[0])}, {false, std::sqrt(scales[1])}, {false, std::sqrt(scales[2])}};

  // The five tap rows of the three images: each row's nine planes from one address.
  TapRowCache& cache = tapRowCache();
  const softgpu::TextureView* const views[3] = {&state.render, &state.normal, &state.world};
  const bool kept = TapRowCache::keeps(span, step);
  const int stride = kept ? TapRowCache::planeStride
                          : (span + widestLanes + widestLanes - 1) / widestLanes * widestLanes;
  const float* rows[5];
  for (int ty = 0; ty < 5; ++ty) {
    const int unwrappedY = y + (ty - 2) * step;
    if (kept) {
      for (int image = 0; image < 3; ++image) {
        rows[ty] = cache.row(image, *views[image], state.draw, unwrappedY, x - 2 * step, span,
                             readings[image], &splitRow<Lanes>);
      }
    } else {
      float* const planes = cache.scratch(ty, stride);
      for (int image = 0; image < 3; ++image) {
        float* const into[3] = {planes + (image * 3) * stride, planes + (image * 3 + 1) * stride,
                                planes + (image * 3 + 2) * stride};
        splitRow<Lanes>(*views[image], x - 2 * step, wrap(unwrappedY, height), span,
                        readings[image], cache.texels(), into);
      }
      rows[ty] = planes;
    }
  }

  // The run below this one in the raster tile reads one tap row none of the runs before it
  // read: ask for its texels now, so that they are on their way while this run is shaded.
  const int nextRow = wrap(y + 1 + 2 * step, height);
  const int nextFirst = wrap(x - 2 * step, width);
  const int nextCount = std::min(span, width - nextFirst);
  for (const softgpu::TextureView* view : views) {
    if (view->format != softgpu::Format::R16G16B16A16_FLOAT) {
      continue;
    }
    const std::byte* texels = view->texels +
                              std::size_t{view->rowPitch} * static_cast<std::size_t>(nextRow) +
                              static_cast<std::size_t>(nextFirst) * 8;
    for (int line = 0; line < nextCount * 8; line += 64) {
      __builtin_prefetch(texels + line);
    }
  }

  const float unscaleColour = 1.0f / readings[0].scale;
  if (kept) {
    shadeBlocks<Lanes, TapRowCache::planeStride>(row.count, blocks, step, rows, 0, unscaleColour,
                                                 rgba);
  } else {
    shadeBlocks<Lanes, 0>(row.count, blocks, step, rows, stride, unscaleColour, rgba);
  }
}

GLOWROOM_LANE_KERNEL_FORMS(filterRun,
                           (const softgpu::PixelRow& row, const AtrousRowState& state, float* rgba),
                           (row, state, rgba))

template <int Lanes>
[[gnu::always_inline]] inline void exp2ValuesBody(const float* y, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += Lanes) {
    alignas(64) float in[Lanes] = {};
    alignas(64) float result[Lanes];
    const std::size_t lanes = std::min(count - i, std::size_t{Lanes});
    std::copy_n(y + i, lanes, in);
    storeLanes<Lanes>(exp2OfNonPositiveLanes<Lanes>(loadLanes<Lanes>(in)), result);
    std::copy_n(result, lanes, out + i);
  }
}

GLOWROOM_LANE_KERNEL_FORMS(exp2Values, (const float* y, float* out, std::size_t count),
                           (y, out, count))

}  // namespace

void exp2OfNonPositive(std::span<const float> y, std::span<float> out) {
  static const auto form = exp2ValuesForActiveIsa();
  form(y.data(), out.data(), std::min(y.size(), out.size()));
}

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState) {
  // Every draw a number of its own, which the rows kept from earlier draws do not match.
  static std::atomic<std::uint64_t> draws{0};
  new (drawState) AtrousRowState{
      resources.texture(renderRegister), resources.texture(normalRegister),
      resources.texture(worldRegister), resources.constants<FilterConstants>(0), ++draws};
}

void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba) {
  static const auto form = filterRunForActiveIsa();
  form(row, *static_cast<const AtrousRowState*>(drawState), rgba);
}

static_assert(std::is_trivially_destructible_v<AtrousRowState>);
static_assert(softgpu::maxRowPixels % widestLanes == 0);

}  // namespace shaders
