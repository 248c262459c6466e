/*
 * Works out where a shader register is bound under a root signature. RootSignature::find tries the
 * static samplers first, for sampler registers only, then the root parameters in declaration
 * order, and stops at the first match. Tables go through findInTable, which walks their ranges and
 * turns the register into an offset from the table's start; root constants and root descriptors
 * are compared by type, register number and space. Nothing is cached, so each lookup walks the
 * description again.
 */
#include "softgpu/root_signature.h"

#include <utility>

namespace softgpu {
namespace {

RegisterType registerTypeOf(DescriptorRangeType type) {
  switch (type) {
    case DescriptorRangeType::CBV:
      return RegisterType::CONSTANT_BUFFER;
    case DescriptorRangeType::SRV:
      return RegisterType::SHADER_RESOURCE;
    case DescriptorRangeType::UAV:
      return RegisterType::UNORDERED_ACCESS;
    case DescriptorRangeType::SAMPLER:
      break;
  }
  return RegisterType::SAMPLER;
}

// Called only for root descriptors, since find handles tables and root constants in cases of their
// own. No parameter type maps to SAMPLER, so a sampler register never matches a root descriptor.
RegisterType registerTypeOf(RootParameterType type) {
  switch (type) {
    case RootParameterType::SRV:
      return RegisterType::SHADER_RESOURCE;
    case RootParameterType::UAV:
      return RegisterType::UNORDERED_ACCESS;
    default:
      break;
  }
  return RegisterType::CONSTANT_BUFFER;
}

bool rangeHolds(const DescriptorRange& range, const ShaderRegister& wanted) {
  if (registerTypeOf(range.rangeType) != wanted.type || range.registerSpace != wanted.space ||
      wanted.index < range.baseShaderRegister) {
    return false;
  }
  // The lower bound was checked above, so the difference cannot wrap. Comparing it with the count
  // also avoids forming base + count, which could overflow.
  return range.numDescriptors == UNBOUNDED_DESCRIPTORS ||
         wanted.index - range.baseShaderRegister < range.numDescriptors;
}

// Looks for the register in the ranges of one table, placing appended ranges after the
// previous one as the device lays them out.
bool findInTable(const RootParameter& table, const ShaderRegister& wanted, RootBinding& found) {
  std::uint32_t nextOffset = 0;
  for (const DescriptorRange& range : table.ranges) {
    const std::uint32_t start =
        range.offsetInDescriptorsFromTableStart == DESCRIPTOR_RANGE_OFFSET_APPEND
            ? nextOffset
            : range.offsetInDescriptorsFromTableStart;
    if (rangeHolds(range, wanted)) {
      // For example, a range of 3 descriptors from register 4, appended after a range of 2 at
      // offset 0, starts at 2: register 5 gives intoRange 1, tableOffset 3 and 2 descriptors left.
      const std::uint32_t intoRange = wanted.index - range.baseShaderRegister;
      found.kind = RootBinding::Kind::TABLE;
      found.tableOffset = start + intoRange;
      found.descriptorsInRange = range.numDescriptors == UNBOUNDED_DESCRIPTORS
                                     ? UNBOUNDED_DESCRIPTORS
                                     : range.numDescriptors - intoRange;
      return true;
    }
    nextOffset =
        range.numDescriptors == UNBOUNDED_DESCRIPTORS ? start : start + range.numDescriptors;
  }
  return false;
}

}  // namespace

std::string registerName(const ShaderRegister& shaderRegister) {
  // Indexed by the numeric value of RegisterType, so the letters must keep that enum's order.
  // Register 3 of type 't' reads "t3" in space 0 and "t3, space2" in space 2.
  static constexpr char letters[] = {'b', 't', 'u', 's'};
  std::string name(1, letters[static_cast<int>(shaderRegister.type)]);
  name += std::to_string(shaderRegister.index);
  if (shaderRegister.space != 0) {
    name += ", space" + std::to_string(shaderRegister.space);
  }
  return name;
}

RootSignature::RootSignature(RootSignatureDesc desc) : desc_(std::move(desc)) {}

RootBinding RootSignature::find(const ShaderRegister& wanted) const {
  RootBinding found;
  if (wanted.type == RegisterType::SAMPLER) {
    for (std::uint32_t i = 0; i < desc_.staticSamplers.size(); ++i) {
      const StaticSamplerDesc& sampler = desc_.staticSamplers[i];
      if (sampler.shaderRegister == wanted.index && sampler.registerSpace == wanted.space) {
        found.kind = RootBinding::Kind::STATIC_SAMPLER;
        found.staticSamplerIndex = i;
        return found;
      }
    }
  }
  for (std::uint32_t i = 0; i < desc_.parameters.size(); ++i) {
    const RootParameter& parameter = desc_.parameters[i];
    // Set before the match is known, so every successful return below already carries it.
    found.parameterIndex = i;
    switch (parameter.parameterType) {
      case RootParameterType::DESCRIPTOR_TABLE:
        if (findInTable(parameter, wanted, found)) {
          return found;
        }
        break;
      case RootParameterType::CONSTANTS_32BIT:
        if (wanted.type == RegisterType::CONSTANT_BUFFER &&
            parameter.constants.shaderRegister == wanted.index &&
            parameter.constants.registerSpace == wanted.space) {
          found.kind = RootBinding::Kind::ROOT_CONSTANTS;
          return found;
        }
        break;
      default:
        if (registerTypeOf(parameter.parameterType) == wanted.type &&
            parameter.descriptor.shaderRegister == wanted.index &&
            parameter.descriptor.registerSpace == wanted.space) {
          found.kind = RootBinding::Kind::ROOT_DESCRIPTOR;
          return found;
        }
        break;
    }
  }
  // A fresh value, because found may by now hold the index of a parameter that did not match.
  return RootBinding{};
}

}  // namespace softgpu
