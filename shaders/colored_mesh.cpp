// Native program of colored_mesh.hlsl.

#include <cstring>

#include "shaders/embedded_texts.h"
#include "shaders/programs.h"
#include "shaders/screen_constants.h"
#include "softgpu/processor/lanes.h"
#include "softgpu/shading/program.h"
#include "softgpu/shading/shader_resources.h"

namespace shaders {
namespace {

using core::Float4;

// mul(row vector, mvp) with mvp packed column-major: column j of the program's matrix is the
// j-th run of four floats in the buffer, so output j is the dot product with that run.
Float4 multiplyColumnMajor(const Float4& p, const float (&packed)[4][4]) {
  const auto column = [&](int j) {
    const float* c = packed[j];
    return p.x * c[0] + p.y * c[1] + p.z * c[2] + p.w * c[3];
  };
  return {column(0), column(1), column(2), column(3)};
}

// Inputs: POSITION, COLOR; varyings: colour (4).
void coloredMeshVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources& resources,
                       softgpu::VertexOutput& output) {
  const Float4 position = input.attributes[0];
  const Float4 color = input.attributes[1];
  const MeshConstants& constants = resources.constantsInPlace<MeshConstants>(0);
  output.position = multiplyColumnMajor({position.x, position.y, position.z, 1.0f}, constants.mvp);
  output.varyings[0] = color.x;
  output.varyings[1] = color.y;
  output.varyings[2] = color.z;
  output.varyings[3] = color.w;
}

// coloredMeshVertex for a block: the four dot products of a vertex side by side, the columns
// of the matrix transposed into vectors once, each lane adding its four products in the same
// order as multiplyColumnMajor.
void coloredMeshVertexBlock(const softgpu::VertexInput* inputs, std::size_t count,
                            const softgpu::ShaderResources& resources,
                            softgpu::VertexOutput* outputs) {
  const MeshConstants& constants = resources.constantsInPlace<MeshConstants>(0);
  const auto& m = constants.mvp;
  // Lane j of row i: element i of column j.
  softgpu::FloatLanes4 rows[4];
  for (int i = 0; i < 4; ++i) {
    rows[i] = softgpu::FloatLanes4{m[0][i], m[1][i], m[2][i], m[3][i]};
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Float4& position = inputs[k].attributes[0];
    const softgpu::FloatLanes4 sum =
        position.x * rows[0] + position.y * rows[1] + position.z * rows[2] + 1.0f * rows[3];
    outputs[k].position = {sum[0], sum[1], sum[2], sum[3]};
    std::memcpy(outputs[k].varyings, &inputs[k].attributes[1], sizeof(Float4));
  }
}

Float4 coloredMeshPixel(const softgpu::PixelInput& input, const softgpu::ShaderResources&) {
  return {input.varyings[0], input.varyings[1], input.varyings[2], 1.0f};
}

void coloredMeshRow(const softgpu::PixelRow& row, const void*, float* rgba) {
  for (int i = 0; i < row.count; ++i) {
    rgba[i * 4] = row.varyings[0][i];
    rgba[i * 4 + 1] = row.varyings[1][i];
    rgba[i * 4 + 2] = row.varyings[2][i];
    rgba[i * 4 + 3] = 1.0f;
  }
}

}  // namespace

const ShaderSource& coloredMeshShader() {
  static const ShaderSource source = [] {
    softgpu::RasterProgram program;
    program.name = "colored_mesh";
    program.writtenFrom = 0xb888f5d5aba84a13;  // colored_mesh.hlsl
    program.inputSemantics = {"POSITION", "COLOR"};
    program.varyingCount = 4;
    program.registers = {{softgpu::RegisterType::CONSTANT_BUFFER, 0}};
    program.vertex = coloredMeshVertex;
    program.vertexBlock = coloredMeshVertexBlock;
    program.pixel = coloredMeshPixel;
    program.row = coloredMeshRow;
    softgpu::registerRasterProgram(std::move(program));
    return ShaderSource{"colored_mesh.hlsl", colored_meshText};
  }();
  return source;
}

}  // namespace shaders
