// Every raster HLSL text stays valid HLSL: a real front end compiles its vertex and pixel
// entry points.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The macro holds the paths separated by commas, so a path that itself contained a comma would
// come out as two texts.
std::vector<std::string> rasterTexts() {
  std::vector<std::string> texts;
  std::stringstream list(GLOWROOM_RASTER_SHADER_TEXTS);
  for (std::string text; std::getline(list, text, ',');) {
    texts.push_back(text);
  }
  return texts;
}

struct Stage {
  const char* stage;
  const char* entry;
};

class HlslFrontEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(HlslFrontEnd, CompilesTheVertexAndPixelEntryPoints) {
  const std::string validator = GLSLANG_VALIDATOR;
  // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing; stopping here
  // keeps that value from being run as a command.
  ASSERT_FALSE(validator.empty() || validator.ends_with("NOTFOUND"))
      << "glslangValidator is missing (Debian package glslang-tools)";
  for (const Stage& stage : {Stage{"vert", "VSMain"}, Stage{"frag", "PSMain"}}) {
    const std::string output = ::testing::TempDir() + "/hlsl_front_end.spv";
    // -D reads the input as HLSL and -V asks for SPIR-V.
    const std::string command = validator + " -D -V -S " + stage.stage + " -e " + stage.entry +
                                " -o " + output + " " + GetParam() + " > " + output + ".log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(RasterTexts, HlslFrontEnd, ::testing::ValuesIn(rasterTexts()),
                         [](const ::testing::TestParamInfo<std::string>& text) {
                           const std::string& path = text.param;
                           // GoogleTest wants names of letters, digits and underscores, so folder
                           // and extension go: a/b/grid.hlsl becomes grid. Without a slash, npos +
                           // 1 wraps to 0 and keeps the whole path.
                           const auto name = path.substr(path.find_last_of('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
