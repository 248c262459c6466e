// Native program of composite.hlsl.

#include <new>
#include <type_traits>

#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/row_sampler.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

// Registers: b0 the show time, t0 the ray-traced colour, s0 its sampler.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t samplerRegister = 0;

// The per-pixel form: samples the ray-traced colour at the interpolated uv and scales it by the
// fade. compositeRow has to give the same values, so the fade expressions here and in
// prepareComposite must change together.
core::Float4 compositePixel(const softgpu::PixelInput& input,
                            const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  // Full brightness until time 101.5, then down to black at 102.5; at 102 this is 0.5.
  const float fadeOut = hlsl::saturate(102.5f - time);
  // Black until time 4 and full from 8 on: at 6 it is 0.25 * 6 - 1 = 0.5. The smaller of the two
  // fades applies.
  const float fadeIn = hlsl::saturate(0.25f * time - 1.0f);
  const float fade = hlsl::min(fadeOut, fadeIn);
  const core::Float4 c =
      resources.sample(renderRegister, samplerRegister, input.varyings[0], input.varyings[1]);
  return {c.x * fade, c.y * fade, c.z * fade, 1.0f};
}

// The row form: the fade and the resolved texture view, once per draw.
struct CompositeState {
  float fade;
  softgpu::RowSampler render;
};

void prepareComposite(const softgpu::ShaderResources& resources, void* drawState) {
  const float time = resources.constants<TimeConstants>(0).time;
  const float fadeOut = hlsl::saturate(102.5f - time);
  const float fadeIn = hlsl::saturate(0.25f * time - 1.0f);
  // drawState is raw room of drawStateSize bytes, so the state is constructed in place there, and
  // compositeRow casts the same pointer back.
  new (drawState) CompositeState{
      hlsl::min(fadeOut, fadeIn),
      softgpu::RowSampler(resources.texture(renderRegister), resources.sampler(samplerRegister))};
}

void compositeRow(const softgpu::PixelRow& row, const void* drawState, float* rgba) {
  const auto& state = *static_cast<const CompositeState*>(drawState);
  // The sampler fills four floats per pixel straight into rgba; the loop then scales the colour in
  // place and replaces the sampled alpha with 1, as compositePixel does.
  state.render.sample(row.varyings[0], row.varyings[1], row.count, rgba);
  for (int i = 0; i < row.count; ++i) {
    float* c = rgba + i * 4;
    c[0] *= state.fade;
    c[1] *= state.fade;
    c[2] *= state.fade;
    c[3] = 1.0f;
  }
}

// Nothing here runs the state's destructor, so the type must not need one.
static_assert(std::is_trivially_destructible_v<CompositeState>);

}  // namespace

const ShaderSource& compositeShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "composite";
    program.writtenFrom = 0xf0f1fff5b8dc9a21;  // composite.hlsl
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0},
                         {softgpu::RegisterType::SHADER_RESOURCE, renderRegister},
                         {softgpu::RegisterType::SAMPLER, samplerRegister}};
    program.vertex = flippedFullScreenVertex;
    program.pixel = compositePixel;
    program.prepare = prepareComposite;
    program.row = compositeRow;
    program.drawStateSize = sizeof(CompositeState);
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"composite.hlsl", compositeText};
  }();
  return source;
}

}  // namespace shaders
