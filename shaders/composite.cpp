// Native program of composite.hlsl.

#include "shaders/embedded_texts.h"
#include "shaders/full_screen_vertex.h"
#include "shaders/hlsl_intrinsics.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shader_resources.h"

namespace shaders {
namespace {

// Registers: b0 the show time, t0 the ray-traced colour, s0 its sampler.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t samplerRegister = 0;

core::Float4 compositePixel(const softgpu::PixelInput& input,
                            const softgpu::ShaderResources& resources) {
  const float time = resources.constants<TimeConstants>(0).time;
  const float fadeOut = hlsl::saturate(102.5f - time);
  const float fadeIn = hlsl::saturate(0.25f * time - 1.0f);
  const float fade = hlsl::min(fadeOut, fadeIn);
  const core::Float4 c =
      resources.sample(renderRegister, samplerRegister, input.varyings[0], input.varyings[1]);
  return {c.x * fade, c.y * fade, c.z * fade, 1.0f};
}

}  // namespace

const ShaderSource& compositeShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "composite";
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = fullScreenVaryingCount;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0},
                         {softgpu::RegisterType::SHADER_RESOURCE, renderRegister},
                         {softgpu::RegisterType::SAMPLER, samplerRegister}};
    program.vertex = flippedFullScreenVertex;
    program.pixel = compositePixel;
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"composite.hlsl", compositeText};
  }();
  return source;
}

}  // namespace shaders
