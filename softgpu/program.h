#pragma once
// Native programs: the device cannot run HLSL, so each HLSL text has a C++ program beside it
// that does the same arithmetic. A raster program is a vertex function and a pixel function
// over plain structures; it reads its constant buffers, textures and samplers through
// ShaderResources, which checks every read against the root signature and the bound
// descriptors. Programs are registered by name; the HLSL text names its program.

#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "softgpu/shader_register.h"

namespace softgpu {

class ShaderResources;

inline constexpr int maxVertexInputs = 8;
inline constexpr int maxVaryings = 16;

// The vertex's attributes in the order of RasterProgram::inputSemantics, each widened to four
// components with the missing ones (0, 0, 0, 1).
struct VertexInput {
  core::Float4 attributes[maxVertexInputs];
};

// Clip-space position and the values interpolated across the triangle.
struct VertexOutput {
  core::Float4 position;
  float varyings[maxVaryings];
};

// position: pixel centre x and y, depth z, and 1 / clip w; varyings interpolated with
// perspective correction.
struct PixelInput {
  core::Float4 position;
  float varyings[maxVaryings];
};

using VertexFunction = void (*)(const VertexInput& input, const ShaderResources& resources,
                                VertexOutput& output);
using PixelFunction = core::Float4 (*)(const PixelInput& input, const ShaderResources& resources);

struct RasterProgram {
  std::string name;
  std::string vertexEntry = "VSMain";
  std::string pixelEntry = "PSMain";
  std::vector<std::string> inputSemantics;  // e.g. "POSITION", "COLOR", "TEXCOORD"
  int varyingCount = 0;
  std::vector<ShaderRegister> registers;  // every register either function reads
  VertexFunction vertex = nullptr;
  PixelFunction pixel = nullptr;
};

// Registers a program under its name, replacing one registered before under the same name.
void registerRasterProgram(RasterProgram program);

// Null when no program of that name is registered.
const RasterProgram* findRasterProgram(std::string_view name);

}  // namespace softgpu
