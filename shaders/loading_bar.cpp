// Native program of loading_bar.hlsl.

#include "shaders/embedded_texts.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

using core::Float4;

// Inputs: POSITION, COLOR, TEXCOORD; varyings: uv.
void loadingBarVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources&,
                      softgpu::VertexOutput& output) {
  // Index 2 is TEXCOORD, by the order of inputSemantics below. Only the uv decides where the
  // vertex goes; the other inputs are not read.
  const Float4 uv = input.attributes[2];
  output.position = {uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f, 0.0f, 1.0f};
  output.varyings[0] = uv.x;
  output.varyings[1] = uv.y;
}

// Returns bg outside the rectangle and on its edges, so each call can take the previous colour and
// paint over it.
Float4 drawRect(float u, float v, float bx, float by, float ex, float ey, Float4 c, Float4 bg) {
  return bx < u && u < ex && by < v && v < ey ? c : bg;
}

// Layers three colours: black, a white bar, and a green fill inset by 0.01 that grows with time.
Float4 loadingBarPixel(const softgpu::PixelInput& input,
                       const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  const float u = input.varyings[0];
  const float v = input.varyings[1];
  Float4 col{0.0f, 0.0f, 0.0f, 1.0f};
  col = drawRect(u, v, 0.1f, 0.45f, 0.9f, 0.55f, {1.0f, 1.0f, 1.0f, 1.0f}, col);
  const float a = time < 1.0f ? time : 1.0f;
  // Moves the fill's right edge from 0.11 at time 0, where the rectangle is empty, to 0.89 from
  // time 1 on; at 0.5 it is 0.5.
  const float ep = 0.11f * (1.0f - a) + 0.89f * a;
  col = drawRect(u, v, 0.11f, 0.46f, ep, 0.54f, {0.0f, 1.0f, 0.0f, 1.0f}, col);
  return col;
}

}  // namespace

const ShaderSource& loadingBarShader() {
  // The first call registers the program; later calls only return the stored source.
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "loading_bar";
    program.writtenFrom = 0xf8c04714248f62bb;  // loading_bar.hlsl
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = 2;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
    program.vertex = loadingBarVertex;
    program.pixel = loadingBarPixel;
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"loading_bar.hlsl", loading_barText};
  }();
  return source;
}

}  // namespace shaders
