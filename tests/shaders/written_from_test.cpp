// The show's texts compile only as written: each native program keeps the hash of the text
// it was written from, and an edited text is a compile error naming the text and the
// program, whatever its line endings; the comparison with a real HLSL compiler may still run
// an edited text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaders/programs.h"
#include "softgpu/shading/shader_compiler.h"

namespace {

using softgpu::ShaderCompiler;
using softgpu::TextCheck;

std::string withLineEndings(std::string_view text, std::string_view ending) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += ending;
    } else {
      out += c;
    }
  }
  return out;
}

// One character of the body changed: the last digit of the text.
std::string edited(std::string_view text) {
  std::string out(text);
  const std::size_t digit = out.find_last_of("0123456789");
  out[digit] = out[digit] == '1' ? '2' : '1';
  return out;
}

struct Source {
  const shaders::ShaderSource& (*shader)();
  const char* program;
  const char* entryPoint;
  const char* profile;
};

const std::vector<Source> sources{
    {&shaders::loadingBarShader, "loading_bar", "PSMain", "ps_5_0"},
    {&shaders::lineGridShader, "line_grid", "PSMain", "ps_5_0"},
    {&shaders::circlesShader, "circles", "VSMain", "vs_5_0"},
    {&shaders::spriteShader, "sprite", "PSMain", "ps_5_0"},
    {&shaders::coloredMeshShader, "colored_mesh", "VSMain", "vs_5_0"},
    {&shaders::compositeShader, "composite", "PSMain", "ps_5_0"},
    {&shaders::atrousFilterShader, "atrous_filter", "PSMain", "ps_5_0"},
    {&shaders::rayTracingShader, "raytracing", "", "lib_6_3"},
};

TEST(WrittenFrom, EachShowTextCompilesAsWrittenWhateverItsLineEndings) {
  const ShaderCompiler compiler;
  for (const Source& source : sources) {
    const shaders::ShaderSource& shader = source.shader();
    SCOPED_TRACE(shader.name);
    for (const char* ending : {"\n", "\r\n", "\r"}) {
      const softgpu::CompileResult result = compiler.compile(
          shader.name, withLineEndings(shader.text, ending), source.entryPoint, source.profile);
      EXPECT_TRUE(result.bytecode) << result.errors;
    }
  }
}

TEST(WrittenFrom, AnEditedTextIsRefusedNamingTheTextAndTheProgram) {
  const ShaderCompiler compiler;
  const ShaderCompiler comparison(TextCheck::ANY_TEXT);
  for (const Source& source : sources) {
    const shaders::ShaderSource& shader = source.shader();
    SCOPED_TRACE(shader.name);
    const std::string text = edited(shader.text);
    const softgpu::CompileResult refused =
        compiler.compile(shader.name, text, source.entryPoint, source.profile);
    EXPECT_FALSE(refused.bytecode);
    EXPECT_NE(refused.errors.find(std::string(shader.name)), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("native program '" + std::string(source.program) + "'"),
              std::string::npos)
        << refused.errors;
    const softgpu::CompileResult accepted =
        comparison.compile(shader.name, text, source.entryPoint, source.profile);
    EXPECT_TRUE(accepted.bytecode) << accepted.errors;
  }
}

}  // namespace
