#include "shaders/atrous_filter_image.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shaders/lane_vectors.h"
#include "shaders/row_kernels.h"
#include "softgpu/memory/half.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace shaders {
namespace {

constexpr float largestHalf = 65504.0f;
constexpr float log2OfE = 1.44269504088896341f;

constexpr std::array<float, 5> kernelRow = {1.0f / 16.0f, 4.0f / 16.0f, 6.0f / 16.0f, 4.0f / 16.0f,
                                            1.0f / 16.0f};

// log2 of the kernel weight of the tap dx, dy steps away (each -2 to 2).
float log2OfKernel(int dx, int dy) {
  return std::log2(kernelRow[static_cast<std::size_t>(dx + 2)] *
                   kernelRow[static_cast<std::size_t>(dy + 2)]);
}

int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

int roundUp(int value, int multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Where a pass keeps what it reads. Each row of the images has nine planes (colour, normal,
// position; x, y, z each), `stride` floats apart, and each plane reaches `margin` texels past
// both edges, holding the texels the taps find there when they wrap around the image; past
// that, zeros up to the stride.
struct Layout {
  int width = 0;
  int height = 0;
  int step = 1;
  int margin = 2;
  int stride = 0;

  // Column 0 of the first plane of row y (any row number: rows wrap too).
  const float* row(const float* planes, int y) const {
    return planes +
           static_cast<std::size_t>(wrap(y, height)) * 9 * static_cast<std::size_t>(stride) +
           margin;
  }
};

// How an image is read into planes: colours as the per-pixel form reads them when `shown` is
// set, and every channel times `scale`.
struct ImageReading {
  bool shown = false;
  float scale = 1.0f;
};

// Colours as the per-pixel form reads them: not-a-number as black, infinity as the largest
// half float.
float shownChannel(float value) {
  return std::isnan(value) ? 0.0f : std::min(value, largestHalf);
}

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

// Texels 0 .. width - 1 of row y of an image into three planes (`to`, `stride` floats apart),
// read as `reading` says. `texels` has room for four floats per texel.
template <int Lanes>
void splitRow(const softgpu::TextureView& image, int y, int width, ImageReading reading,
              float* texels, float* to, int stride) {
  float* const planes[3] = {to, to + stride, to + 2 * stride};
  const bool halves = image.format == softgpu::Format::R16G16B16A16_FLOAT &&
                      static_cast<int>(image.width) >= width && static_cast<int>(image.height) > y;
  const std::byte* row = image.texels + std::size_t{image.rowPitch} * static_cast<std::size_t>(y);
  int done = 0;
#if defined(__x86_64__)
  if (Lanes == 16 && halves) {
    done = width / 16 * 16;
    splitHalfTexelsAvx512(row, done, reading, planes);
  }
#endif
  const int rest = width - done;
  if (halves) {
    softgpu::halfBytesToFloats(row + static_cast<std::size_t>(done) * 8, texels,
                               static_cast<std::size_t>(rest) * 4);
  } else {
    for (int i = 0; i < rest; ++i) {
      const core::Float4 texel = softgpu::loadTexel(image, static_cast<std::uint32_t>(done + i),
                                                    static_cast<std::uint32_t>(y));
      float* into = texels + i * 4;
      into[0] = texel.x;
      into[1] = texel.y;
      into[2] = texel.z;
      into[3] = texel.w;
    }
  }
  for (int c = 0; c < 3; ++c) {
    float* __restrict plane = planes[c] + done;
    for (int i = 0; i < rest; ++i) {
      const float value = texels[i * 4 + c];
      plane[i] = (reading.shown ? shownChannel(value) : value) * reading.scale;
    }
  }
}

// Reads rows first .. end - 1 of the three images into their planes, with margins.
template <int Lanes>
[[gnu::always_inline]] inline void readRowsBody(const AtrousSources& sources, const Layout& layout,
                                                const ImageReading* readings, int first, int end,
                                                float* planes) {
  thread_local std::vector<float> texels;
  texels.resize(static_cast<std::size_t>(layout.width) * 4);
  const softgpu::TextureView* const views[3] = {&sources.render, &sources.normal, &sources.world};
  const int width = layout.width;
  const int margin = layout.margin;
  const int stride = layout.stride;
  for (int y = first; y < end; ++y) {
    float* const row = planes + static_cast<std::size_t>(y) * 9 * static_cast<std::size_t>(stride);
    for (int image = 0; image < 3; ++image) {
      splitRow<Lanes>(*views[image], y, width, readings[image], texels.data(),
                      row + image * 3 * stride + margin, stride);
    }
    for (int plane = 0; plane < 9; ++plane) {
      float* const at = row + plane * stride + margin;
      for (int x = -margin; x < 0; ++x) {
        at[x] = at[wrap(x, width)];
      }
      for (int x = width; x < width + margin; ++x) {
        at[x] = at[wrap(x, width)];
      }
      std::fill(at + width + margin, row + (plane + 1) * stride, 0.0f);
    }
  }
}

GLOWROOM_LANE_KERNEL_FORMS(readRows,
                           (const AtrousSources& sources, const Layout& layout,
                            const ImageReading* readings, int first, int end, float* planes),
                           (sources, layout, readings, first, end, planes))

// What the bands of a pass share.
struct BandJob {
  const float* planes = nullptr;
  Layout layout;
  float unscaleColour = 1.0f;  // from the scaled colour sums back to colours
  float* result = nullptr;
  int resultStride = 0;
};

// The nine planes of `Lanes` texels from `at` on.
template <int Lanes>
struct Texels {
  Floats<Lanes> v[9];
};

template <int Lanes>
[[gnu::always_inline]] inline Texels<Lanes> loadTexels(const float* at, int stride) {
  Texels<Lanes> texels;
  for (int plane = 0; plane < 9; ++plane) {
    texels.v[plane] = loadLanes<Lanes>(at + plane * stride);
  }
  return texels;
}

// The weight of the taps at `at` for the centre texels `c` (and theirs for `c`), with its
// kernel weight: one power of 2 of the sum of the exponents, log2 of the kernel weight less
// the scaled squared differences, in two chains (the colour's terms, and the normal's and
// position's). The taps' colours go to `colour`.
template <int Lanes>
[[gnu::always_inline]] inline Floats<Lanes> tapWeight(const Texels<Lanes>& c, const float* at,
                                                      int stride, float log2Kernel,
                                                      Floats<Lanes> colour[3]) {
  using V = Floats<Lanes>;
  colour[0] = loadLanes<Lanes>(at);
  colour[1] = loadLanes<Lanes>(at + stride);
  colour[2] = loadLanes<Lanes>(at + 2 * stride);
  const V dr = c.v[0] - colour[0];
  const V dg = c.v[1] - colour[1];
  const V db = c.v[2] - colour[2];
  const V dnx = c.v[3] - loadLanes<Lanes>(at + 3 * stride);
  const V dny = c.v[4] - loadLanes<Lanes>(at + 4 * stride);
  const V dnz = c.v[5] - loadLanes<Lanes>(at + 5 * stride);
  const V dpx = c.v[6] - loadLanes<Lanes>(at + 6 * stride);
  const V dpy = c.v[7] - loadLanes<Lanes>(at + 7 * stride);
  const V dpz = c.v[8] - loadLanes<Lanes>(at + 8 * stride);
  const V colourTerm = log2Kernel - dr * dr - dg * dg - db * db;
  const V shape = dnx * dnx + dny * dny + dnz * dnz + dpx * dpx + dpy * dpy + dpz * dpz;
  return exp2OfNonPositiveLanes<Lanes>(colourTerm - shape);
}

// Adds into the sums of the row margins hold (the taps of the rows above that wrapped past an
// edge) the columns they stand for. `sums` points at column 0 of the first of four planes.
void foldMargins(const Layout& layout, float* sums) {
  for (int plane = 0; plane < 4; ++plane) {
    float* const at = sums + plane * layout.stride;
    for (int x = -layout.margin; x < 0; ++x) {
      at[wrap(x, layout.width)] += at[x];
    }
    for (int x = layout.width; x < layout.width + layout.margin; ++x) {
      at[wrap(x, layout.width)] += at[x];
    }
  }
}

// Filters rows first .. end - 1. Row r's pixels p pair with their taps q below (one and two
// steps down, five each) and on the right (one and two steps): each pair's weight is computed
// once, added with q's colour into p's sums, kept in registers, and with p's colour into q's
// running sums in a ring of rows (red, green, blue and weight planes, with margins for the
// taps past the edges). The 2 x step rows above the band are read first for the running
// sums of the band's first rows. A row's taps on the right have their weights computed
// before its sums, so that its taps on the left read them. A pixel's sums thus add the rows
// above in order, then its own taps in a fixed order, whatever the lanes or the bands.
template <int Lanes>
[[gnu::always_inline]] inline void filterBandBody(const BandJob& job, int first, int end) {
  using V = Floats<Lanes>;
  using B = Bits<Lanes>;
  const Layout& layout = job.layout;
  const int s = layout.step;
  const int stride = layout.stride;
  const int margin = layout.margin;
  const int width = layout.width;
  const int paddedWidth = roundUp(width, Lanes);
  const int ringRows = 2 * s + 1;
  const std::size_t slotFloats = std::size_t{4} * static_cast<std::size_t>(stride);

  thread_local AlignedFloats ringStorage;
  thread_local AlignedFloats rightStorage;
  ringStorage.reserve(slotFloats * static_cast<std::size_t>(ringRows));
  rightStorage.reserve(std::size_t{2} * static_cast<std::size_t>(stride));
  float* const ring = ringStorage.data();
  // The running sums of row r, from column 0.
  const auto sumsOf = [&](int r) {
    return ring + slotFloats * static_cast<std::size_t>(wrap(r, ringRows)) + margin;
  };
  // The weights of the taps one and two steps to the right, from column 0.
  float* const right[2] = {rightStorage.data() + margin, rightStorage.data() + stride + margin};

  const float centreKernel = kernelRow[2] * kernelRow[2];
  const float log2Right[2] = {log2OfKernel(1, 0), log2OfKernel(2, 0)};
  float log2Below[2][5];
  for (int dy = 1; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      log2Below[dy - 1][dx + 2] = log2OfKernel(dx, dy);
    }
  }
  B lane{};
  for (int i = 0; i < Lanes; ++i) {
    lane[i] = static_cast<std::uint32_t>(i);
  }

  for (int r = first - 2 * s; r < end; ++r) {
    const bool output = r >= first;
    // The slot of row r + 2 step was row r - 1's, done with.
    std::fill_n(sumsOf(r + 2 * s) - margin, slotFloats, 0.0f);
    const float* const rows[3] = {layout.row(job.planes, r), layout.row(job.planes, r + s),
                                  layout.row(job.planes, r + 2 * s)};
    // Whether the rows below are the band's, which keeps their running sums.
    const bool keepsBelow[2] = {r + s >= first && r + s < end,
                                r + 2 * s >= first && r + 2 * s < end};
    if (output) {
      foldMargins(layout, sumsOf(r));
      for (int k = 0; k < 2; ++k) {
        for (int x = -2 * s; x < paddedWidth; x += Lanes) {
          const Texels<Lanes> c = loadTexels<Lanes>(rows[0] + x, stride);
          V colour[3];
          storeLanes<Lanes>(
              tapWeight<Lanes>(c, rows[0] + x + (k + 1) * s, stride, log2Right[k], colour),
              right[k] + x);
        }
      }
    }
    for (int x = 0; x < width; x += Lanes) {
      const Texels<Lanes> c = loadTexels<Lanes>(rows[0] + x, stride);
      V sumR = c.v[0] * centreKernel;
      V sumG = c.v[1] * centreKernel;
      V sumB = c.v[2] * centreKernel;
      V sumWeight = V{} + centreKernel;
      if (output) {
        // The taps two and one steps to the left, then one and two to the right.
        const int offsets[4] = {-2 * s, -s, s, 2 * s};
        const float* const weights[4] = {right[1] - 2 * s, right[0] - s, right[0], right[1]};
        for (int i = 0; i < 4; ++i) {
          const V w = loadLanes<Lanes>(weights[i] + x);
          const float* const tap = rows[0] + x + offsets[i];
          sumR += loadLanes<Lanes>(tap) * w;
          sumG += loadLanes<Lanes>(tap + stride) * w;
          sumB += loadLanes<Lanes>(tap + 2 * stride) * w;
          sumWeight += w;
        }
      }
      // Lanes past the row's end add nothing to the rows below.
      const auto inside = lane + static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width);
      for (int dy = 1; dy <= 2; ++dy) {
        const bool keeps = keepsBelow[dy - 1];
        if (!output && !keeps) {
          continue;
        }
        float* const below = sumsOf(r + dy * s);
        for (int dx = -2; dx <= 2; ++dx) {
          V colour[3];
          const V w =
              tapWeight<Lanes>(c, rows[dy] + x + dx * s, stride, log2Below[dy - 1][dx + 2], colour);
          if (output) {
            sumR += colour[0] * w;
            sumG += colour[1] * w;
            sumB += colour[2] * w;
            sumWeight += w;
          }
          if (keeps) {
            const V kept = inside ? w : V{};
            float* const at = below + x + dx * s;
            storeLanes<Lanes>(loadLanes<Lanes>(at) + c.v[0] * kept, at);
            storeLanes<Lanes>(loadLanes<Lanes>(at + stride) + c.v[1] * kept, at + stride);
            storeLanes<Lanes>(loadLanes<Lanes>(at + 2 * stride) + c.v[2] * kept, at + 2 * stride);
            storeLanes<Lanes>(loadLanes<Lanes>(at + 3 * stride) + kept, at + 3 * stride);
          }
        }
      }
      if (output) {
        const float* const above = sumsOf(r) + x;
        const V unscale = job.unscaleColour / (loadLanes<Lanes>(above + 3 * stride) + sumWeight);
        float* const out =
            job.result +
            static_cast<std::size_t>(r) * 3 * static_cast<std::size_t>(job.resultStride) + x;
        storeLanes<Lanes>((loadLanes<Lanes>(above) + sumR) * unscale, out);
        storeLanes<Lanes>((loadLanes<Lanes>(above + stride) + sumG) * unscale,
                          out + job.resultStride);
        storeLanes<Lanes>((loadLanes<Lanes>(above + 2 * stride) + sumB) * unscale,
                          out + 2 * job.resultStride);
      }
    }
  }
}

GLOWROOM_LANE_KERNEL_FORMS(filterBand, (const BandJob& job, int first, int end), (job, first, end))

}  // namespace

void AtrousImage::filter(const AtrousSources& sources, const FilterConstants& constants) {
  width_ = static_cast<int>(sources.render.width);
  height_ = static_cast<int>(sources.render.height);
  if (width_ == 0 || height_ == 0) {
    return;
  }
  // A step of 0 or less reads every tap at the centre (the per-pixel form would divide the
  // normal term by 0); the fast form takes 1 there.
  Layout layout;
  layout.width = width_;
  layout.height = height_;
  layout.step = std::max(constants.stepwidth, 1);
  layout.margin = 2 * layout.step;
  layout.stride = roundUp(width_ + 2 * layout.margin + 2 * widestLanes, widestLanes);
  planes_.reserve(static_cast<std::size_t>(height_) * 9 * static_cast<std::size_t>(layout.stride));
  resultStride_ = roundUp(width_, widestLanes);
  result_.reserve(static_cast<std::size_t>(height_) * 3 * static_cast<std::size_t>(resultStride_));

  // A tap's exponent is the sum of its squared differences, each times its image's factor:
  // the planes hold the values times the factors' square roots. The colour sums add scaled
  // colours, unscaled at the end.
  const float step = static_cast<float>(layout.step);
  const float factors[3] = {log2OfE / constants.c_phi, log2OfE / (step * step * constants.n_phi),
                            log2OfE / constants.p_phi};
  const ImageReading readings[3] = {{true, std::sqrt(factors[0])},
                                    {false, std::sqrt(factors[1])},
                                    {false, std::sqrt(factors[2])}};

  static const auto readRowsForm = readRowsForActiveIsa();
  float* const planes = planes_.data();
  tbb::parallel_for(tbb::blocked_range<int>(0, height_, 8),
                    [&](const tbb::blocked_range<int>& rows) {
                      readRowsForm(sources, layout, readings, rows.begin(), rows.end(), planes);
                    });

  // Bands of rows, each reading the 2 x step rows above it once more: tall enough that those
  // stay a small part, enough of them to keep the cores busy.
  const int bandCount = std::max(1, height_ / std::max(48, 8 * layout.step));
  const int bandRows = (height_ + bandCount - 1) / bandCount;
  const BandJob job{planes, layout, 1.0f / readings[0].scale, result_.data(), resultStride_};
  static const auto filterBandForm = filterBandForActiveIsa();
  tbb::parallel_for(0, bandCount, [&](int band) {
    filterBandForm(job, band * bandRows, std::min(height_, (band + 1) * bandRows));
  });
}

}  // namespace shaders
