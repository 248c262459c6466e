#include "shaders/atrous_filter_image.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shaders/aligned_floats.h"
#include "shaders/atrous_planes.h"
#include "shaders/lane_vectors.h"
#include "shaders/row_kernels.h"

namespace shaders {
namespace {

constexpr float log2OfE = 1.44269504088896341f;

constexpr std::array<float, 5> kernelRow = {1.0f / 16.0f, 4.0f / 16.0f, 6.0f / 16.0f, 4.0f / 16.0f,
                                            1.0f / 16.0f};

// log2 of the kernel weight of the tap dx, dy steps away (each -2 to 2).
float log2OfKernel(int dx, int dy) {
  return std::log2(kernelRow[static_cast<std::size_t>(dx + 2)] *
                   kernelRow[static_cast<std::size_t>(dy + 2)]);
}

using atrous::fillMargins;
using atrous::ImageReading;
using atrous::Layout;
using atrous::readRow;
using atrous::roundUp;
using atrous::wrap;

// What the bands of a pass share.
struct BandJob {
  const AtrousSources* sources = nullptr;
  const ImageReading* readings = nullptr;  // of the three images
  Layout layout;
  float unscaleColour = 1.0f;  // from the scaled colour sums back to colours
  float* result = nullptr;     // rows of texels of four floats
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

// The weights rows computed for their taps below, kept until the rows below read them: rows
// one step apart take slots in turn, three of them (the row, and the rows one and two steps
// above it). A slot has a plane per tap below (one and two steps down, column offsets -2 to
// 2 steps), with margins.
class BelowWeights {
 public:
  explicit BelowWeights(const Layout& layout) : layout_(layout) {
    thread_local AlignedFloats storage;
    storage_ = &storage;
    storage_->reserve(slotFloats() * slots);
  }

  // The plane of the taps dy steps down and dx across in slot k (any sequence number), from
  // column 0.
  float* plane(int k, int dy, int dx) const {
    return storage_->data() + slotFloats() * static_cast<std::size_t>(k % slots) +
           static_cast<std::size_t>((dy - 1) * 5 + dx + 2) *
               static_cast<std::size_t>(layout_.stride) +
           layout_.margin;
  }

  // Fills the margins of slot k's planes of taps dy steps down with the weights of the
  // columns they stand for.
  void wrapMargins(int k, int dy) const {
    for (int dx = -2; dx <= 2; ++dx) {
      fillMargins(plane(k, dy, dx), layout_.width, layout_.margin);
    }
  }

 private:
  static constexpr std::size_t slots = 3;
  std::size_t slotFloats() const {
    return std::size_t{10} * static_cast<std::size_t>(layout_.stride);
  }

  const Layout& layout_;
  AlignedFloats* storage_;
};

// Adds the colours at `tap` (planes `stride` apart) times `w` to the sums.
template <int Lanes>
struct Sums {
  Floats<Lanes> r;
  Floats<Lanes> g;
  Floats<Lanes> b;
  Floats<Lanes> weight;

  [[gnu::always_inline]] void add(const float* tap, int stride, const Floats<Lanes>& w) {
    r += loadLanes<Lanes>(tap) * w;
    g += loadLanes<Lanes>(tap + stride) * w;
    b += loadLanes<Lanes>(tap + 2 * stride) * w;
    weight += w;
  }
};

// Writes `width` filtered colours (three planes) as texels of opaque colour (four floats
// each): four pixels at a time, their planes transposed into texels.
void storeTexels(const float* const filtered[3], int width, float* texels) {
  using V = Floats<4>;
  const V one = V{} + 1.0f;
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const V red = loadLanes<4>(filtered[0] + x);
    const V green = loadLanes<4>(filtered[1] + x);
    const V blue = loadLanes<4>(filtered[2] + x);
    const V redGreenLow = __builtin_shufflevector(red, green, 0, 4, 1, 5);
    const V blueOneLow = __builtin_shufflevector(blue, one, 0, 4, 1, 5);
    const V redGreenHigh = __builtin_shufflevector(red, green, 2, 6, 3, 7);
    const V blueOneHigh = __builtin_shufflevector(blue, one, 2, 6, 3, 7);
    float* const out = texels + x * 4;
    storeLanes<4>(__builtin_shufflevector(redGreenLow, blueOneLow, 0, 1, 4, 5), out);
    storeLanes<4>(__builtin_shufflevector(redGreenLow, blueOneLow, 2, 3, 6, 7), out + 4);
    storeLanes<4>(__builtin_shufflevector(redGreenHigh, blueOneHigh, 0, 1, 4, 5), out + 8);
    storeLanes<4>(__builtin_shufflevector(redGreenHigh, blueOneHigh, 2, 3, 6, 7), out + 12);
  }
  for (; x < width; ++x) {
    texels[x * 4] = filtered[0][x];
    texels[x * 4 + 1] = filtered[1][x];
    texels[x * 4 + 2] = filtered[2][x];
    texels[x * 4 + 3] = 1.0f;
  }
}

// Filters the rows first + residue, first + residue + step, ... before `end`: a turn, rows one
// step apart, which reads the rows its taps reach itself and so depends on no other turn.
// Each pixel p pairs with its taps q below (one and two steps down, five each) and on the
// right (one and two steps): the pair's weight is computed once, with p as the centre, and
// kept, p's sums adding it with q's colour at once and q's sums with p's colour when q's row
// comes. A row computes the weights of its taps on the right before its sums, so that its
// taps on the left read them; the two rows of the turn above `first` compute the weights of
// their taps below for its first rows. A pixel's sums add the centre, its taps on the left
// and right, above and below in an order of their own, the same whatever the lanes, the
// bands or the turns.
template <int Lanes>
[[gnu::always_inline]] inline void filterTurnBody(const BandJob& job, int first, int end,
                                                  int residue) {
  using V = Floats<Lanes>;
  const Layout& layout = job.layout;
  const int s = layout.step;
  const int stride = layout.stride;
  const int margin = layout.margin;
  const int width = layout.width;
  const int paddedWidth = roundUp(width, Lanes);

  // The rows of a turn read as planes, five slots in turn: a row's, the two above it and
  // the two below it.
  thread_local AlignedFloats readStorage;
  const std::size_t rowFloats = std::size_t{9} * static_cast<std::size_t>(stride);
  readStorage.reserve(rowFloats * 5);
  const auto readRowAt = [&](int k) {
    return readStorage.data() + rowFloats * static_cast<std::size_t>(k % 5);
  };
  for (int k = 0; k < 5; ++k) {
    for (int plane = 0; plane < 9; ++plane) {
      float* const at = readRowAt(k) + plane * stride;
      std::fill(at + width + 2 * margin, at + stride, 0.0f);
    }
  }
  const softgpu::TextureView* const views[3] = {&job.sources->render, &job.sources->normal,
                                                &job.sources->world};
  const BelowWeights below(layout);
  // A row's filtered colours.
  thread_local AlignedFloats filteredStorage;
  filteredStorage.reserve(std::size_t{3} * static_cast<std::size_t>(paddedWidth));
  float* const filtered[3] = {filteredStorage.data(), filteredStorage.data() + paddedWidth,
                              filteredStorage.data() + 2 * paddedWidth};
  thread_local AlignedFloats rightStorage;
  rightStorage.reserve(std::size_t{2} * static_cast<std::size_t>(stride));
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

  // The rows a row's taps read (and their weights) were read a step before, and are still in
  // the cache.
  {
    const int start = first - 2 * s + residue;
    for (int k = 0; k < 2; ++k) {
      readRow<Lanes>(*job.sources, layout, job.readings, wrap(start + k * s, layout.height),
                     readRowAt(k));
    }
    for (int r = start, k = 0; r < end; r += s, ++k) {
      const bool output = r >= first;
      readRow<Lanes>(*job.sources, layout, job.readings, wrap(r + 2 * s, layout.height),
                     readRowAt(k + 2));
      const float* const rows[3] = {readRowAt(k) + margin, readRowAt(k + 1) + margin,
                                    readRowAt(k + 2) + margin};
      // The images' row the turn reads next, asked for while this row is filtered: rows a
      // step apart lie too far apart for the processor to foresee.
      const std::byte* nextTexels[3] = {};
      for (int image = 0; image < 3; ++image) {
        const softgpu::TextureView& view = *views[image];
        const int y = wrap(r + 3 * s, layout.height);
        if (view.format == softgpu::Format::R16G16B16A16_FLOAT && view.texels != nullptr &&
            static_cast<int>(view.width) >= width && static_cast<int>(view.height) > y) {
          nextTexels[image] =
              view.texels + std::size_t{view.rowPitch} * static_cast<std::size_t>(y);
        }
      }
      float* const resultRow =
          job.result + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
      // The planes of the weights this row computes for its taps below, and of those the rows
      // one and two steps up computed for it, from column 0.
      float* belowWeights[2][5];
      const float* aboveWeights[2][5];
      // The rows one and two steps up, read in the slots before this row's.
      const float* const aboveRows[2] = {readRowAt(k + 4) + margin, readRowAt(k + 3) + margin};
      for (int dy = 1; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          belowWeights[dy - 1][dx + 2] = below.plane(k, dy, dx);
          aboveWeights[dy - 1][dx + 2] = below.plane(k + 3 - dy, dy, dx);
        }
      }
      // Which taps below have rows in the band to read their weights.
      const bool kept[2] = {r + s >= first && r + s < end, r + 2 * s >= first && r + 2 * s < end};
      if (output) {
        for (int side = 0; side < 2; ++side) {
          for (int x = -2 * s; x < paddedWidth; x += Lanes) {
            const Texels<Lanes> c = loadTexels<Lanes>(rows[0] + x, stride);
            V colour[3];
            storeLanes<Lanes>(
                tapWeight<Lanes>(c, rows[0] + x + (side + 1) * s, stride, log2Right[side], colour),
                right[side] + x);
          }
        }
      }
      for (int x = 0; x < width; x += Lanes) {
        for (const std::byte* next : nextTexels) {
          // Half-float texels of 8 bytes, a cache line of 64 bytes at a time.
          for (int texel = x; texel < std::min(x + Lanes, width) && next != nullptr; texel += 8) {
            __builtin_prefetch(next + static_cast<std::size_t>(texel) * 8);
          }
        }
        // The row's texels of filtered colour, written once the row is done: asked for with
        // the intent to write.
        if (output) {
          for (int texel = x; texel < std::min(x + Lanes, width); texel += 4) {
            __builtin_prefetch(resultRow + static_cast<std::size_t>(texel) * 4, 1);
          }
        }
        const Texels<Lanes> c = loadTexels<Lanes>(rows[0] + x, stride);
        Sums<Lanes> sums{c.v[0] * centreKernel, c.v[1] * centreKernel, c.v[2] * centreKernel,
                         V{} + centreKernel};
        if (output) {
          // The taps two and one steps to the left, then one and two to the right.
          sums.add(rows[0] + x - 2 * s, stride, loadLanes<Lanes>(right[1] - 2 * s + x));
          sums.add(rows[0] + x - s, stride, loadLanes<Lanes>(right[0] - s + x));
          sums.add(rows[0] + x + s, stride, loadLanes<Lanes>(right[0] + x));
          sums.add(rows[0] + x + 2 * s, stride, loadLanes<Lanes>(right[1] + x));
          // The taps above, two steps up then one: the weights their rows computed for this
          // row's pixels.
          for (int dy = 2; dy >= 1; --dy) {
            const float* const above = aboveRows[dy - 1];
            for (int dx = -2; dx <= 2; ++dx) {
              const int from = x - dx * s;
              sums.add(above + from, stride, loadLanes<Lanes>(aboveWeights[dy - 1][dx + 2] + from));
            }
          }
        }
        for (int dy = 1; dy <= 2; ++dy) {
          if (!output && !kept[dy - 1]) {
            continue;
          }
          for (int dx = -2; dx <= 2; ++dx) {
            V colour[3];
            const V w = tapWeight<Lanes>(c, rows[dy] + x + dx * s, stride,
                                         log2Below[dy - 1][dx + 2], colour);
            storeLanes<Lanes>(w, belowWeights[dy - 1][dx + 2] + x);
            sums.r += colour[0] * w;
            sums.g += colour[1] * w;
            sums.b += colour[2] * w;
            sums.weight += w;
          }
        }
        if (output) {
          const V unscale = job.unscaleColour / sums.weight;
          storeLanes<Lanes>(sums.r * unscale, filtered[0] + x);
          storeLanes<Lanes>(sums.g * unscale, filtered[1] + x);
          storeLanes<Lanes>(sums.b * unscale, filtered[2] + x);
        }
      }
      if (output) {
        storeTexels(filtered, width, resultRow);
      }
      for (int dy = 1; dy <= 2; ++dy) {
        if (output || kept[dy - 1]) {
          below.wrapMargins(k, dy);
        }
      }
    }
  }
}

GLOWROOM_LANE_KERNEL_FORMS(filterTurn, (const BandJob& job, int first, int end, int residue),
                           (job, first, end, residue))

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
  result_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);

  // A tap's exponent is the sum of its squared differences, each times its image's factor:
  // the planes hold the values times the factors' square roots. The colour sums add scaled
  // colours, unscaled at the end.
  const float step = static_cast<float>(layout.step);
  const float factors[3] = {log2OfE / constants.c_phi, log2OfE / (step * step * constants.n_phi),
                            log2OfE / constants.p_phi};
  const ImageReading readings[3] = {{true, std::sqrt(factors[0])},
                                    {false, std::sqrt(factors[1])},
                                    {false, std::sqrt(factors[2])}};

  // The turns of rows one step apart depend on no other turn: with steps of 2 and more the
  // cores take turns of the whole image. With a step of 1 (one turn) the image goes in two bands,
  // one for each of two cores, each reading the 2 rows above and below it too and computing the
  // weights of the rows above.
  const int s = layout.step;
  const int bandCount = s == 1 && height_ >= 8 ? 2 : 1;
  const int bandRows = (height_ + bandCount - 1) / bandCount;
  const int turns = std::min(s, bandRows);
  const BandJob job{&sources, readings, layout, 1.0f / readings[0].scale, result_.data()};
  static const auto filterTurnForm = filterTurnForActiveIsa();
  tbb::parallel_for(0, bandCount * turns, [&](int task) {
    const int band = task / turns;
    filterTurnForm(job, band * bandRows, std::min(height_, (band + 1) * bandRows), task % turns);
  });
}

}  // namespace shaders
