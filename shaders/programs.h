#pragma once
// The HLSL texts of the show, each with its native program for softgpu. Asking for a text
// registers its native program first, so a text handed to the compiler always finds it.
//
// Adding a program <name>:
//   1. shaders/<name>.hlsl: the HLSL text, with "// softgpu-program: <name>", a
//      RootSignature attribute, and entry points VSMain and PSMain (raster programs).
//   2. shaders/<name>.cpp: the native program (see loading_bar.cpp) and its accessor below,
//      which registers it with softgpu::registerRasterProgram and returns the text.
//   3. Add <name> to the `programs` list in shaders/CMakeLists.txt: that embeds the text as
//      shaders::<name>Text and has tests/shaders check it with glslangValidator.
//   4. Declare the accessor here. Constant-buffer layouts go in screen_constants.h.
//   5. Optionally a row form beside the pixel function (RasterProgram::prepare, row,
//      drawStateSize; see line_grid.cpp and row_kernels.h): it must give the very values of
//      the pixel function, which tests/show/row_forms_test.cpp checks on the show's frames.
// A ray-tracing library goes in the `libraries` list instead: it is embedded the same way,
// registers with softgpu::registerRayTracingProgram, and is left out of the raster check.
// Its layouts are in raytracing_constants.h.

#include <string_view>

namespace shaders {

struct ShaderSource {
  std::string_view name;  // file name, for messages
  std::string_view text;  // the whole HLSL text
};

const ShaderSource& loadingBarShader();
const ShaderSource& lineGridShader();
const ShaderSource& circlesShader();
const ShaderSource& spriteShader();
const ShaderSource& coloredMeshShader();
const ShaderSource& compositeShader();
const ShaderSource& atrousFilterShader();
const ShaderSource& rayTracingShader();

// The ray-tracing program's two forms (softgpu::DeviceSettings::programForm): FAST leaves
// out the colour look-ups of light probes whose colour nothing reads; STRAIGHTFORWARD looks
// every colour up, and the reference tests compare it with FAST.

}  // namespace shaders
