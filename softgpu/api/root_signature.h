#pragma once
// A created root signature: its description, and where each register it declares is found
// when a program runs (a root descriptor, root constants, a slot of a descriptor table or a
// static sampler).

#include <cstdint>
#include <string>
#include <string_view>

#include "softgpu/api/root_signature_desc.h"
#include "softgpu/shading/shader_register.h"

namespace softgpu {

struct RootBinding {
  enum class Kind { NONE, ROOT_DESCRIPTOR, ROOT_CONSTANTS, TABLE, STATIC_SAMPLER };
  Kind kind = Kind::NONE;
  std::uint32_t parameterIndex = 0;
  // TABLE: the register's descriptor counted from the table start, and how many descriptors
  // the range declares from this register on (UNBOUNDED_DESCRIPTORS for an unbounded range).
  std::uint32_t tableOffset = 0;
  std::uint32_t descriptorsInRange = 0;
  std::uint32_t staticSamplerIndex = 0;  // STATIC_SAMPLER
};

class RootSignature {
 public:
  explicit RootSignature(RootSignatureDesc desc);

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  const RootSignatureDesc& desc() const { return desc_; }

  // Where the register is bound; kind NONE when the root signature does not declare it.
  RootBinding find(const ShaderRegister& shaderRegister) const;

 private:
  std::string name_ = "unnamed root signature";
  RootSignatureDesc desc_;
};

// Checks a root argument as a command list sets it: the root signature must be set and have a
// parameter of the argument's type at the index. Reports "<call> on '<root signature>'" (or on
// the list when none is set) and returns false otherwise.
bool checkRootArgument(const RootSignature* rootSignature, std::uint32_t parameter,
                       RootParameterType type, std::string_view call, std::string_view listName);

}  // namespace softgpu
