// Native program of circles.hlsl.

#include <array>
#include <cmath>
#include <new>

#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/row_kernels.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

using hlsl::Float2;

constexpr float N = 12.0f;

struct Float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

Float3 cir(Float2 uv, Float2 p, float r, Float3 c, Float3 bg) {
  return hlsl::distance(p, uv) < r ? c : bg;
}

float metaball(Float2 p, Float2 uv) {
  return std::pow(0.3f / hlsl::distance(p, uv), 1.0f);
}

// Ring i grows from a fixed point on a circle of radius 0.2 around (0.87, 0.5). The points
// depend on i alone, so they are computed once rather than for every pixel.
const std::array<Float2, 12>& ringCentres() {
  static const std::array<Float2, 12> centres = [] {
    std::array<Float2, 12> points;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const float angle = 2.0f * 3.14f * static_cast<float>(k) / N;
      points[k] = {0.87f + 0.2f * std::cos(angle), 0.5f + 0.2f * std::sin(angle)};
    }
    return points;
  }();
  return centres;
}

// Among the rings covering uv the one with the smallest radius, scaled by that radius.
Float3 drawRings(Float2 uv, float time) {
  const std::array<Float2, 12>& centres = ringCentres();
  Float3 col;
  float z = 100.0f;
  for (int k = 0; k < 12; k++) {
    const float i = static_cast<float>(k);
    const float t = hlsl::fmod(0.5f * time - i / N, 1.0f) * 2.0f;
    const Float2 p = centres[static_cast<std::size_t>(k)];
    if (z > t && hlsl::distance(p, uv) < t) {
      const Float3 c{hlsl::fmod(i, N) / N, hlsl::fmod(N - i, N) / N,
                     hlsl::fmod(1.5f * N - i, N) / N};
      col = cir(uv, p, t, {c.x * t, c.y * t, c.z * t}, col);
      z = t;
    }
  }
  return col;
}

Float3 drawMetaballs(Float2 uv, float time, Float3 col) {
  const Float2 p1{0.6f + 0.7f * std::sin(2.0f * time), 0.5f + 0.4f * std::cos(2.0f * time)};
  const Float2 p2{1.3f - 0.7f * std::sin(1.2f * time), 0.2f - 0.6f * std::cos(1.2f * time)};
  const Float2 p3{1.0f, 0.5f + 0.1f * std::cos(2.0f * time)};
  const float s = 1.0f / (metaball(p1, uv) + metaball(p2, uv) + metaball(p3, uv));
  const float pot4 = s * s;
  const float val = hlsl::min(1.0f, 0.02f / (pot4 * pot4) + 0.2f);
  return pot4 < 0.3f ? Float3{val, val, val} : col;
}

core::Float4 circlesPixel(const softgpu::PixelInput& input,
                          const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  const Float2 uv{input.varyings[0], input.varyings[1]};
  const Float3 col = drawMetaballs(uv, time, drawRings(uv, time));
  return {col.x, col.y, col.z, 1.0f};
}

// The row form. The rings' radii, centres and colours and the metaballs' centres depend on
// the time alone and are computed once per draw with the expressions above.

struct Ring {
  float t;          // radius
  float threshold;  // squared distances below it have a distance below t (see below)
  Float2 p;
  Float3 colour;  // already scaled by t
};

struct CirclesState {
  int ringCount;
  Ring rings[12];  // only rings of positive radius, in drawing order
  Float2 metaballs[3];
};

// The smallest float s with sqrt(s) >= t, for t > 0. Float sqrt is correctly rounded and so
// monotonic: sqrt(s) < t exactly when s < threshold, which spares the row form its sqrt.
float sqrtThreshold(float t) {
  float s = t * t;
  while (s > 0.0f && std::sqrt(s) >= t) {
    s = std::nextafter(s, 0.0f);
  }
  while (std::sqrt(s) < t) {
    s = std::nextafter(s, INFINITY);
  }
  return s;
}

void prepareCircles(const softgpu::ShaderResources& resources, void* drawState) {
  auto& state = *new (drawState) CirclesState{};
  const float time = resources.constants<TimeConstants>(0).time;
  const std::array<Float2, 12>& centres = ringCentres();
  for (int k = 0; k < 12; k++) {
    const float i = static_cast<float>(k);
    const float t = hlsl::fmod(0.5f * time - i / N, 1.0f) * 2.0f;
    // A ring of radius 0 or less (or NaN) covers no pixel: distances are never below it.
    if (!(t > 0.0f)) {
      continue;
    }
    const Float3 c{hlsl::fmod(i, N) / N, hlsl::fmod(N - i, N) / N, hlsl::fmod(1.5f * N - i, N) / N};
    state.rings[state.ringCount++] = {
        t, sqrtThreshold(t), centres[static_cast<std::size_t>(k)], {c.x * t, c.y * t, c.z * t}};
  }
  state.metaballs[0] = {0.6f + 0.7f * std::sin(2.0f * time), 0.5f + 0.4f * std::cos(2.0f * time)};
  state.metaballs[1] = {1.3f - 0.7f * std::sin(1.2f * time), 0.2f - 0.6f * std::cos(1.2f * time)};
  state.metaballs[2] = {1.0f, 0.5f + 0.1f * std::cos(2.0f * time)};
}

[[gnu::always_inline]] inline void circlesRowBody(const softgpu::PixelRow& row,
                                                  const void* drawState, float* rgba) {
  const auto& state = *static_cast<const CirclesState*>(drawState);
  const int count = row.count;
  const float* u = row.varyings[0];
  const float* v = row.varyings[1];
  RowColours colours;
  alignas(64) float z[softgpu::maxRowPixels];
  for (int i = 0; i < count; ++i) {
    colours.r[i] = 0.0f;
    colours.g[i] = 0.0f;
    colours.b[i] = 0.0f;
    colours.a[i] = 1.0f;
    z[i] = 100.0f;
  }
  for (int k = 0; k < state.ringCount; ++k) {
    const Ring ring = state.rings[k];  // a copy, so that the loop below vectorises
    for (int i = 0; i < count; ++i) {
      const float dx = ring.p.x - u[i];
      const float dy = ring.p.y - v[i];
      const bool inside = (z[i] > ring.t) & (dx * dx + dy * dy < ring.threshold);
      colours.r[i] = inside ? ring.colour.x : colours.r[i];
      colours.g[i] = inside ? ring.colour.y : colours.g[i];
      colours.b[i] = inside ? ring.colour.z : colours.b[i];
      z[i] = inside ? ring.t : z[i];
    }
  }
  const Float2 p1 = state.metaballs[0];
  const Float2 p2 = state.metaballs[1];
  const Float2 p3 = state.metaballs[2];
  for (int i = 0; i < count; ++i) {
    const Float2 uv{u[i], v[i]};
    const float s = 1.0f / (0.3f / hlsl::distance(p1, uv) + 0.3f / hlsl::distance(p2, uv) +
                            0.3f / hlsl::distance(p3, uv));
    const float pot4 = s * s;
    const float value = 0.02f / (pot4 * pot4) + 0.2f;
    const float val = value < 1.0f ? value : 1.0f;  // min(1, value): NaN gives 1, as fmin
    const bool lit = pot4 < 0.3f;
    colours.r[i] = lit ? val : colours.r[i];
    colours.g[i] = lit ? val : colours.g[i];
    colours.b[i] = lit ? val : colours.b[i];
  }
  storeInterleaved(colours, count, rgba);
}

GLOWROOM_ROW_KERNEL(circlesRow)

}  // namespace

const ShaderSource& circlesShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "circles";
    program.writtenFrom = 0xfa2da6c1df41c16b;  // circles.hlsl
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
    program.vertex = fullScreenVertex;
    program.pixel = circlesPixel;
    program.prepare = prepareCircles;
    program.row = circlesRowForActiveIsa();
    program.drawStateSize = sizeof(CirclesState);
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"circles.hlsl", circlesText};
  }();
  return source;
}

}  // namespace shaders
