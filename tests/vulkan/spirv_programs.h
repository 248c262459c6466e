#pragma once
// The HLSL texts turned into SPIR-V by glslang's HLSL front end, with the registers of the
// text mapped to Vulkan bindings of descriptor set 0: bN -> N, tN -> 8 + N, sN -> 16 + N.
// Constant buffers keep the text's layout (HLSL packing rules).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vulkan_test {

inline constexpr std::uint32_t textureBindingShift = 8;
inline constexpr std::uint32_t samplerBindingShift = 16;

struct SpirvProgram {
  std::vector<std::uint32_t> vertex;  // entry point VSMain
  std::vector<std::uint32_t> pixel;   // entry point PSMain
  int truncatedRemainders = 0;        // fmod instructions given HLSL's meaning (see .cpp)
};

// Compiles both entry points of the text; throws std::runtime_error with glslang's log.
// hlslRemainders false keeps glslang's floored fmod (for the test that shows it matters).
SpirvProgram compileHlslText(std::string_view name, std::string_view text,
                             bool hlslRemainders = true);

// Replaces every OpFMod of a module by OpFRem and returns how many there were.
int useTruncatedRemainders(std::vector<std::uint32_t>& module);

}  // namespace vulkan_test
