/*
 * Finds where a shader register gets its data under a root signature, and checks root arguments
 * against the declared parameters. find tries static samplers for a sampler register, then the
 * parameters in order, and returns the first match; tables are searched range by range. The
 * resulting binding tells which parameter holds the register and, for a table, how far into it the
 * descriptor lies. checkRootArgument stands apart from that search: it reports the first mismatch
 * and returns false.
 */
#include "softgpu/api/root_signature.h"

#include <utility>

#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

const char* parameterKindName(RootParameterType type) {
  switch (type) {
    case RootParameterType::DESCRIPTOR_TABLE:
      return "a descriptor table";
    case RootParameterType::CONSTANTS_32BIT:
      return "32-bit constants";
    case RootParameterType::CBV:
      return "a constant-buffer view";
    case RootParameterType::SRV:
      return "a shader-resource view";
    case RootParameterType::UAV:
      return "an unordered-access view";
  }
  return "an unknown kind";
}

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

// Meaningful only for root descriptors: find deals with tables and 32-bit constants before it
// calls this, so what reaches the default there is a constant-buffer view.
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
  // The lower bound is tested here so that the unsigned subtraction below cannot wrap: with base
  // 4, register 2 would otherwise give a huge offset.
  if (registerTypeOf(range.rangeType) != wanted.type || range.registerSpace != wanted.space ||
      wanted.index < range.baseShaderRegister) {
    return false;
  }
  // With base 4 and 3 descriptors, register 6 is held (2 < 3) and register 7 is not (3 < 3 fails).
  // Subtracting also avoids overflow in base + count.
  return range.numDescriptors == UNBOUNDED_DESCRIPTORS ||
         wanted.index - range.baseShaderRegister < range.numDescriptors;
}

// Looks for the register in the ranges of one table, placing appended ranges after the
// previous one as the device lays them out.
bool findInTable(const RootParameter& table, const ShaderRegister& wanted, RootBinding& found) {
  std::uint32_t nextOffset = 0;
  for (const DescriptorRange& range : table.ranges) {
    // For a table of t0 to t2 followed by an appended range u0 to u1, the second range starts at
    // 3, so u1 is found at table offset 3 + 1 = 4 with 1 descriptor left.
    const std::uint32_t start =
        range.offsetInDescriptorsFromTableStart == DESCRIPTOR_RANGE_OFFSET_APPEND
            ? nextOffset
            : range.offsetInDescriptorsFromTableStart;
    if (rangeHolds(range, wanted)) {
      const std::uint32_t intoRange = wanted.index - range.baseShaderRegister;
      found.kind = RootBinding::Kind::TABLE;
      found.tableOffset = start + intoRange;
      // Counted from the wanted register to the end of its range, not the size of the whole range.
      found.descriptorsInRange = range.numDescriptors == UNBOUNDED_DESCRIPTORS
                                     ? UNBOUNDED_DESCRIPTORS
                                     : range.numDescriptors - intoRange;
      return true;
    }
    // Appending continues from the end of the range just passed, even one with an explicit offset:
    // after 2 descriptors at offset 10, the next appended range starts at 12.
    nextOffset =
        range.numDescriptors == UNBOUNDED_DESCRIPTORS ? start : start + range.numDescriptors;
  }
  return false;
}

}  // namespace

std::string registerName(const ShaderRegister& shaderRegister) {
  static constexpr char letters[] = {'b', 't', 'u', 's'};
  // Indexed by the numeric value of RegisterType, so the letters must stay in that enum's order:
  // constant buffer, shader resource, unordered access, sampler.
  std::string name(1, letters[static_cast<int>(shaderRegister.type)]);
  name += std::to_string(shaderRegister.index);
  // Space 0 is left out: "t3", but "t3, space1".
  if (shaderRegister.space != 0) {
    name += ", space" + std::to_string(shaderRegister.space);
  }
  return name;
}

RootSignature::RootSignature(RootSignatureDesc desc) : desc_(std::move(desc)) {}

RootBinding RootSignature::find(const ShaderRegister& wanted) const {
  RootBinding found;
  // A sampler register that matches no static sampler falls through to the parameters, where a
  // descriptor table may still hold it.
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
    // Set before a match is known, so that each successful return below already carries its index.
    found.parameterIndex = i;
    switch (parameter.parameterType) {
      case RootParameterType::DESCRIPTOR_TABLE:
        if (findInTable(parameter, wanted, found)) {
          return found;
        }
        break;
      case RootParameterType::CONSTANTS_32BIT:
        // Shaders read root constants as a constant buffer, so only a register of that type can
        // match.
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
  // A fresh binding, because found already holds the index of the last parameter tried.
  return RootBinding{};
}

bool checkRootArgument(const RootSignature* rootSignature, std::uint32_t parameter,
                       RootParameterType type, std::string_view call, std::string_view listName) {
  const std::string where = " (command list '" + std::string(listName) + "')";
  // Comes first because everything below reads the signature. With no signature to name, the
  // report is filed under the command list's name; the later ones name the signature and add the
  // list through where.
  if (rootSignature == nullptr) {
    reportValidationError(
        call, listName,
        "root parameter " + std::to_string(parameter) + " is set before any root signature");
    return false;
  }
  const auto& parameters = rootSignature->desc().parameters;
  // Keeps the lookup below in range: with 3 parameters, indices 0 to 2 pass and 3 is refused.
  if (parameter >= parameters.size()) {
    reportValidationError(call, rootSignature->name(),
                          "root parameter " + std::to_string(parameter) +
                              " does not exist: the root signature has " +
                              std::to_string(parameters.size()) + " parameters" + where);
    return false;
  }
  const RootParameterType declared = parameters[parameter].parameterType;
  if (declared != type) {
    reportValidationError(call, rootSignature->name(),
                          "root parameter " + std::to_string(parameter) + " is " +
                              parameterKindName(declared) + ", not " + parameterKindName(type) +
                              where);
    return false;
  }
  return true;
}

}  // namespace softgpu
