// Native program of line_grid.hlsl.

#include <array>
#include <cmath>

#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shader_resources.h"

namespace shaders {
namespace {

using core::Float4;
using hlsl::Float2;

constexpr Float4 magenta{0.8f, 0.0f, 0.6f, 1.0f};
constexpr Float4 lineColour{0.6f, 1.1f, 0.0f, 5.0f};
constexpr Float4 barBlue{0.0f, 0.3f, 0.7f, 1.0f};
constexpr Float4 barYellow{0.7f, 0.7f, 0.0f, 1.0f};
constexpr float lineWidth = 0.005f;

Float4 drawLine(Float2 coord, Float2 be, Float2 en, float wid, Float4 col, Float4 bg) {
  const Float2 l{en.x - be.x, en.y - be.y};
  if (std::fabs(l.x) < std::fabs(l.y)) {
    const float a = l.x / l.y;
    const float b = be.x - a * be.y;
    const float x = coord.y * a + b;
    if (be.y < coord.y && coord.y < en.y && coord.x - wid < x && x < coord.x + wid) {
      return col;
    }
  }
  const float a = l.y / l.x;
  const float b = be.y - a * be.x;
  const float y = coord.x * a + b;
  if (be.x < coord.x && coord.x < en.x && coord.y - wid < y && y < coord.y + wid) {
    return col;
  }
  return bg;
}

Float4 drawQuad(Float2 coord, Float2 be, Float2 en, Float4 col, Float4 bg) {
  return be.x < coord.x && coord.x < en.x && be.y < coord.y && coord.y < en.y ? col : bg;
}

Float4 drawGrid(Float2 uv, float time, float top, Float4 col) {
  for (int i = 0; i < 7; i++) {
    const float y = static_cast<float>(i) / 7.0f - top;
    col = drawLine(uv, {0.0f, y}, {1.0f, y}, lineWidth, lineColour, col);
  }
  for (int k = 0; k < 7; k++) {
    const float t = hlsl::fmod(static_cast<float>(k) + 2.0f * time, 7.0f);
    const float of = (t - 5.0f) * top * 0.1f;
    col = drawLine(uv, {t / 7.0f + of, 0.0f}, {t / 7.0f, 1.0f - top}, lineWidth, lineColour, col);
  }
  return col;
}

// How fast bar m moves: |sin((m + 0.1) * 190)|, the same for every pixel, so computed once.
const std::array<float, 6>& barSpeeds() {
  static const std::array<float, 6> speeds = [] {
    std::array<float, 6> values;
    for (std::size_t m = 0; m < values.size(); ++m) {
      values[m] = std::fabs(std::sin((static_cast<float>(m) + 0.1f) * 190.0f));
    }
    return values;
  }();
  return speeds;
}

Float4 drawBars(Float2 uv, float time, float bottom) {
  const std::array<float, 6>& speeds = barSpeeds();
  const float b = uv.y - bottom;
  Float4 col{1.0f - 0.1f * b, 0.0f, 0.6f + 0.2f * b, 1.0f};
  for (int m = 0; m < 6; m++) {
    const float fm = static_cast<float>(m);
    const float t = hlsl::fmod(fm + time * speeds[static_cast<std::size_t>(m)], 7.0f);
    const float h = 0.1f * fm;
    col = drawQuad(uv, {t / 6.0f - 0.2f, bottom}, {t / 6.0f, 0.9f - h}, barBlue, col);
    col = drawQuad(uv, {t / 6.0f - 0.1f, bottom}, {t / 6.0f, 0.9f - h}, barYellow, col);
    for (int j = 0; j < 8; j++) {
      const float y0 = 0.9f - h - 0.06f - 0.08f * static_cast<float>(j);
      const float y1 = 0.9f - h - 0.03f - 0.08f * static_cast<float>(j);
      col =
          drawQuad(uv, {t / 6.0f - 0.2f + 0.1f + 0.02f, y0}, {t / 6.0f - 0.05f, y1}, barBlue, col);
      col =
          drawQuad(uv, {t / 6.0f - 0.2f + 0.1f + 0.065f, y0}, {t / 6.0f - 0.01f, y1}, barBlue, col);
    }
  }
  return col;
}

Float4 lineGridPixel(const softgpu::PixelInput& input, const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  const Float2 uv{input.varyings[0], input.varyings[1]};
  const float top = hlsl::min(hlsl::max(0.0f, time - 9.0f) * 0.1f, 0.8f);
  const float bottom = 1.0f - top;
  Float4 col = drawGrid(uv, time, top, magenta);
  if (uv.y > bottom) {
    col = drawBars(uv, time, bottom);
  }
  return col;
}

}  // namespace

const ShaderSource& lineGridShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "line_grid";
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
    program.vertex = fullScreenVertex;
    program.pixel = lineGridPixel;
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"line_grid.hlsl", line_gridText};
  }();
  return source;
}

}  // namespace shaders
