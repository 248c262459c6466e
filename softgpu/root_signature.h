#pragma once
// A created root signature: its description, and where each register it declares is found
// when a program runs (a root descriptor, root constants, a slot of a descriptor table or a
// static sampler).

#include <cstdint>
#include <string>

#include "softgpu/root_signature_desc.h"
#include "softgpu/shader_register.h"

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

}  // namespace softgpu
