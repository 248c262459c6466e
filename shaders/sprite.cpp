// Native program of sprite.hlsl.

#include <new>
#include <type_traits>

#include "shaders/embedded_texts.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/row_sampler.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

using core::Float4;

// Registers: b0 and b1 the offsets, t0 the texture, s0 its sampler.
constexpr std::uint32_t offsetXRegister = 0;
constexpr std::uint32_t offsetYRegister = 1;
// Registers are numbered separately for each type, so texture 0 and sampler 0 do not clash with
// constant buffer 0.
constexpr std::uint32_t textureRegister = 0;
constexpr std::uint32_t samplerRegister = 0;

// Inputs: POSITION, COLOR, TEXCOORD; varyings: colour (4), uv (2).
void spriteVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources& resources,
                  softgpu::VertexOutput& output) {
  const Float4 position = input.attributes[0];
  const Float4 color = input.attributes[1];
  const Float4 uv = input.attributes[2];
  const float s1 = resources.constants<SpriteOffsetX>(offsetXRegister).s1;
  const float s2 = resources.constants<SpriteOffsetY>(offsetYRegister).s2;
  // The offset is added in clip space and w is fixed at 1, so the perspective divide leaves it
  // unscaled: x = -0.5 with s1 = 0.25 lands at -0.25.
  output.position = {position.x + s1, position.y + s2, position.z, 1.0f};
  output.varyings[0] = color.x;
  output.varyings[1] = color.y;
  output.varyings[2] = color.z;
  output.varyings[3] = color.w;
  // Slots 4 and 5 hold the uv; both pixel forms read them by these indices, so the layout must
  // change in all three functions together.
  output.varyings[4] = uv.x;
  output.varyings[5] = uv.y;
}

Float4 spritePixel(const softgpu::PixelInput& input, const softgpu::ShaderResources& resources) {
  const float* color = input.varyings;
  const Float4 texel =
      resources.sample(textureRegister, samplerRegister, input.varyings[4], input.varyings[5]);
  // Alpha gets 1 added after the product: 0.5 * 0.5 gives 1.25. spriteRow must keep the same
  // arithmetic so that both forms agree.
  return {color[0] * texel.x, color[1] * texel.y, color[2] * texel.z, color[3] * texel.w + 1.0f};
}

// The row form: the texture view resolved once per draw.
void prepareSprite(const softgpu::ShaderResources& resources, void* drawState) {
  // Constructs the sampler in storage the caller provides, which must hold at least drawStateSize
  // bytes; spriteRow casts the same pointer back.
  new (drawState)
      softgpu::RowSampler(resources.texture(textureRegister), resources.sampler(samplerRegister));
}

void spriteRow(const softgpu::PixelRow& row, const void* drawState, float* rgba) {
  const auto& sampler = *static_cast<const softgpu::RowSampler*>(drawState);
  // Texels go into rgba first, and the loop then multiplies them in place by the interpolated
  // colour, so no scratch array is needed.
  sampler.sample(row.varyings[4], row.varyings[5], row.count, rgba);
  for (int i = 0; i < row.count; ++i) {
    float* c = rgba + i * 4;
    c[0] = row.varyings[0][i] * c[0];
    c[1] = row.varyings[1][i] * c[1];
    c[2] = row.varyings[2][i] * c[2];
    c[3] = row.varyings[3][i] * c[3] + 1.0f;
  }
}

// The draw state is built by placement new and nothing here destroys it, so its type must need no
// destructor.
static_assert(std::is_trivially_destructible_v<softgpu::RowSampler>);

}  // namespace

const ShaderSource& spriteShader() {
  // The static's initialiser runs once, on the first call, so repeated calls do not register the
  // program again.
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "sprite";
    program.writtenFrom = 0xdff3bc29f4805208;  // sprite.hlsl
    // The order matches attributes[0] to attributes[2] in spriteVertex.
    program.inputSemantics = {"POSITION", "COLOR", "TEXCOORD"};
    program.varyingCount = 6;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, offsetXRegister},
                         {softgpu::RegisterType::CONSTANT_BUFFER, offsetYRegister},
                         {softgpu::RegisterType::SHADER_RESOURCE, textureRegister},
                         {softgpu::RegisterType::SAMPLER, samplerRegister}};
    program.vertex = spriteVertex;
    program.pixel = spritePixel;
    program.prepare = prepareSprite;
    program.row = spriteRow;
    program.drawStateSize = sizeof(softgpu::RowSampler);
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"sprite.hlsl", spriteText};
  }();
  return source;
}

}  // namespace shaders
