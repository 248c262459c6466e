// Native program of atrous_filter.hlsl.

#include <array>
#include <cmath>

#include "shaders/atrous_filter_rows.h"
#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/shader_resources.h"
#include "softgpu/shading/texture_view.h"

namespace shaders {
namespace {

using core::Float4;

// Registers: b0 the constants, t0 colour, t1 normal, t2 world position, s0 their sampler.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t normalRegister = 1;
constexpr std::uint32_t worldRegister = 2;
// Needed only for the program's register list: the pixel function loads texels directly and
// samples nothing.
constexpr std::uint32_t samplerRegister = 0;

// The product of the row 1, 4, 6, 4, 1 with itself. The row sums to 16, so dividing by 256 makes
// the 25 weights sum to 1. Index 7, for example, gives row[2] * row[1] / 256 = 24 / 256 = 0.09375.
constexpr std::array<float, 25> makeKernel() {
  constexpr float row[5] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
  std::array<float, 25> weights{};
  for (int i = 0; i < 25; ++i) {
    weights[static_cast<std::size_t>(i)] = row[i % 5] * row[i / 5] / 256.0f;
  }
  return weights;
}

struct Offset {
  int dx = 0;
  int dy = 0;
};

// Runs in the same row-by-row order as makeKernel, so that one index picks both a tap's weight and
// its place: index 7 gives {0, -1}.
constexpr std::array<Offset, 25> makeOffsets() {
  std::array<Offset, 25> offsets{};
  for (int i = 0; i < 25; ++i) {
    offsets[static_cast<std::size_t>(i)] = {i % 5 - 2, i / 5 - 2};
  }
  return offsets;
}

// The largest finite 16-bit float: (2 - 1/1024) * 32768.
constexpr float largestHalf = 65504.0f;

constexpr std::array<float, 25> kernel = makeKernel();
constexpr std::array<Offset, 25> offset = makeOffsets();

// Leaves out w, so the fourth channel plays no part in the weights.
float distanceSquared(const Float4& a, const Float4& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// A C++ remainder takes the sign of the dividend, so a negative one is moved up by size: with size
// 1280, -5 leaves -5 and becomes 1275. The size must not be 0.
int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

// The three images the filter reads, resolved once per pixel. Every tap lies on a texel
// centre, so taps read whole texels, wrapping around the edges as the sampler's addressing
// would; a filtered sample there could mix in a neighbour at weight 0, and 0 times
// not-a-number is not-a-number.
struct FilterImages {
  softgpu::TextureView render;
  softgpu::TextureView normal;
  softgpu::TextureView world;

  Float4 load(const softgpu::TextureView& image, int x, int y) const {
    return softgpu::loadTexel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  }

  // Colours are read as the screen shows them: not-a-number (rays that meet nothing) as
  // black, infinity as the largest half float; either would spread through the sums.
  Float4 loadColour(int x, int y) const {
    const Float4 c = load(render, x, y);
    return {shownChannel(c.x), shownChannel(c.y), shownChannel(c.z), c.w};
  }

  // Not-a-number needs its own test, because taking a minimum cannot turn it into 0.
  static float shownChannel(float value) {
    return std::isnan(value) ? 0.0f : hlsl::min(value, largestHalf);
  }
};

// Averages 25 taps, each weighted by the kernel and by how close its colour, normal and world
// position are to those of the centre, then divides by the total weight. Noise is smoothed within
// a surface while edges between surfaces stay sharp.
Float4 atrousFilterPixel(const softgpu::PixelInput& input,
                         const softgpu::ShaderResources& resources) {
  const FilterConstants cb = resources.constants<FilterConstants>(0);
  const FilterImages images{resources.texture(renderRegister), resources.texture(normalRegister),
                            resources.texture(worldRegister)};
  const int width = static_cast<int>(cb.width);
  const int height = static_cast<int>(cb.height);
  // Truncation picks the texel that contains the coordinate: 0.5 at width 1280 gives 640.
  const int x = static_cast<int>(input.varyings[0] * cb.width);
  const int y = static_cast<int>(input.varyings[1] * cb.height);
  const float stepwidthSquared = static_cast<float>(cb.stepwidth * cb.stepwidth);
  const Float4 cval = images.loadColour(x, y);
  const Float4 nval = images.load(images.normal, x, y);
  const Float4 pval = images.load(images.world, x, y);

  Float4 sum;
  float cum_w = 0.0f;
  for (std::size_t i = 0; i < kernel.size(); ++i) {
    // The step spreads the same 25 taps over a wider area: at step 4, dx = -2 reads 8 texels to
    // the left, which from x = 3 is -5 and wraps to width - 5.
    const int x_i = wrap(x + offset[i].dx * cb.stepwidth, width);
    const int y_i = wrap(y + offset[i].dy * cb.stepwidth, height);

    const Float4 ctmp = images.loadColour(x_i, y_i);
    // Equal colours give exp(0) = 1. With a positive c_phi the weight falls as the difference
    // grows, more slowly the larger c_phi is.
    const float c_w = hlsl::min(std::exp(-distanceSquared(cval, ctmp) / cb.c_phi), 1.0f);

    const Float4 ntmp = images.load(images.normal, x_i, y_i);
    // Dividing by the squared step makes the normal test more lenient for distant taps: a squared
    // difference of 0.4 at step 2 counts as 0.1.
    const float normalTerm = hlsl::max(distanceSquared(nval, ntmp) / stepwidthSquared, 0.0f);
    const float n_w = hlsl::min(std::exp(-normalTerm / cb.n_phi), 1.0f);

    const Float4 ptmp = images.load(images.world, x_i, y_i);
    const float p_w = hlsl::min(std::exp(-distanceSquared(pval, ptmp) / cb.p_phi), 1.0f);

    // As the weights are multiplied, a large difference in just one image is enough to suppress a
    // tap.
    const float weight = c_w * n_w * p_w;
    sum.x += ctmp.x * weight * kernel[i];
    sum.y += ctmp.y * weight * kernel[i];
    sum.z += ctmp.z * weight * kernel[i];
    cum_w += weight * kernel[i];
  }
  // Makes up for the weight lost to dissimilar taps, so an evenly coloured area keeps its
  // brightness. With finite inputs and a nonzero step and phi values, the centre tap alone adds 36
  // / 256 to the divisor, which keeps it above 0.
  return {sum.x / cum_w, sum.y / cum_w, sum.z / cum_w, 1.0f};
}

}  // namespace

// The static is initialised once, so the program is registered on the first call only; later calls
// return the same source. Both a per-pixel and a per-row function are registered, so a change to
// the filter's result has to be made in both.
const ShaderSource& atrousFilterShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "atrous_filter";
    program.writtenFrom = 0xbec37e037111b9c0;  // atrous_filter.hlsl
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0},
                         {softgpu::RegisterType::SHADER_RESOURCE, renderRegister},
                         {softgpu::RegisterType::SHADER_RESOURCE, normalRegister},
                         {softgpu::RegisterType::SHADER_RESOURCE, worldRegister},
                         {softgpu::RegisterType::SAMPLER, samplerRegister}};
    program.vertex = flippedFullScreenVertex;
    program.pixel = atrousFilterPixel;
    program.prepare = prepareAtrousRows;
    program.row = atrousFilterRow;
    program.release = releaseAtrousRows;
    program.rowReadsFirstVaryingsOnly = true;
    program.drawStateSize = sizeof(AtrousRowState);
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"atrous_filter.hlsl", atrous_filterText};
  }();
  return source;
}

}  // namespace shaders
