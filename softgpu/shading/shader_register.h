#pragma once
// A register a program reads: b (constant buffer), t (shader resource), u (unordered access)
// or s (sampler), with its number and register space.

#include <cstdint>
#include <string>

namespace softgpu {

enum class RegisterType : std::uint32_t {
  CONSTANT_BUFFER,
  SHADER_RESOURCE,
  UNORDERED_ACCESS,
  SAMPLER
};

struct ShaderRegister {
  RegisterType type = RegisterType::CONSTANT_BUFFER;
  std::uint32_t index = 0;
  std::uint32_t space = 0;

  friend bool operator==(const ShaderRegister&, const ShaderRegister&) = default;
};

// "b0", "t3, space1", ...
std::string registerName(const ShaderRegister& shaderRegister);

}  // namespace softgpu
