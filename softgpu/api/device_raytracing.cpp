// The device's ray-tracing operations: acceleration-structure sizes and state objects.

#include <atomic>
#include <cstring>

#include "softgpu/api/device.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/shading/shader_compiler.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// The failure message in createStateObject spells this number out, so change both together.
constexpr std::uint32_t maxRecursionDepthLimit = 31;

HResult stateObjectFailure(const std::string& problem) {
  reportValidationError("CreateStateObject", "state object", problem);
  return E_INVALIDARG;
}

// Identifiers carry the pipeline's serial number and the group's position, so that no two
// pipelines hand out the same identifier and a zeroed record matches none.
ShaderIdentifier makeIdentifier(std::uint64_t pipelineSerial, std::uint32_t group) {
  // The identifier starts zeroed, then takes the serial in bytes 0 to 7 and the position in bytes
  // 8 to 11, in the machine's byte order. Adding 1 keeps the position non-zero: serial 3 with
  // group 0 stores 3 and 1.
  ShaderIdentifier identifier{};
  const std::uint32_t position = group + 1;
  std::memcpy(identifier.data(), &pipelineSerial, sizeof pipelineSerial);
  std::memcpy(identifier.data() + sizeof pipelineSerial, &position, sizeof position);
  return identifier;
}

// The first register the program reads that the root signature does not declare, or empty.
std::string undeclared(const RootSignature& rootSignature,
                       const std::vector<ShaderRegister>& registers) {
  for (const ShaderRegister& reg : registers) {
    if (rootSignature.find(reg).kind == RootBinding::Kind::NONE) {
      return registerName(reg);
    }
  }
  return {};
}

// Returns the first problem found as text, or an empty string when both signatures fit the
// program. Each set of registers is tested against its own signature only, so declaring a local
// register in the global signature does not help.
std::string checkRootSignatures(const StateObjectDesc& desc, const RayTracingProgram& program) {
  if (!desc.globalRootSignature || !desc.localRootSignature) {
    return "needs a global and a local root signature";
  }
  const auto flags = static_cast<std::uint32_t>(desc.localRootSignature->desc().flags);
  if ((flags & static_cast<std::uint32_t>(RootSignatureFlags::LOCAL_ROOT_SIGNATURE)) == 0) {
    return "the local root signature lacks the LOCAL_ROOT_SIGNATURE flag";
  }
  // Works on a copy because the scene and output registers are added to the list, and the program
  // itself is const. The order also decides which missing register is named first.
  std::vector<ShaderRegister> globals = program.globalRegisters;
  globals.push_back(program.sceneRegister);
  globals.insert(globals.end(), program.outputRegisters.begin(), program.outputRegisters.end());
  if (const std::string missing = undeclared(*desc.globalRootSignature, globals);
      !missing.empty()) {
    return "the program reads " + missing + ", which the global root signature does not declare";
  }
  if (const std::string missing = undeclared(*desc.localRootSignature, program.localRegisters);
      !missing.empty()) {
    return "the program reads " + missing + ", which the local root signature does not declare";
  }
  return {};
}

// The shader groups: the exports, then the hit groups. Empty message on success.
std::string collectGroups(const StateObjectDesc& desc, const RayTracingProgram& program,
                          std::vector<ShaderGroup>& groups) {
  // A group keeps the entry pointer that findEntry returned and gets an empty identifier for now.
  // createStateObject fills the identifiers in once every group is in place.
  for (const std::string& name : desc.exports) {
    const RayTracingEntry* entry = findEntry(program, name);
    if (entry == nullptr) {
      return "the library has no export '" + name + "'";
    }
    groups.push_back({name, entry->kind, entry, {}});
  }
  // Hit groups follow all exports, which fixes their positions: with 3 exports, the first hit
  // group has index 3 and its identifier stores 4.
  for (const HitGroupDesc& hitGroup : desc.hitGroups) {
    if (!hitGroup.anyHitShaderImport.empty() || !hitGroup.intersectionShaderImport.empty()) {
      return "hit group '" + hitGroup.hitGroupExport +
             "': any-hit and intersection programs are not supported";
    }
    const RayTracingEntry* entry = findEntry(program, hitGroup.closestHitShaderImport);
    // The kind is tested as well as the name, since an export of another kind, such as a miss
    // program, would also be found by name.
    if (entry == nullptr || entry->kind != RayTracingShaderKind::CLOSEST_HIT) {
      return "hit group '" + hitGroup.hitGroupExport + "' imports '" +
             hitGroup.closestHitShaderImport + "', which is no closest-hit export";
    }
    groups.push_back({hitGroup.hitGroupExport, RayTracingShaderKind::CLOSEST_HIT, entry, {}});
  }
  return {};
}

}  // namespace

void Device::getRaytracingAccelerationStructurePrebuildInfo(
    const BuildRaytracingAccelerationStructureInputs& inputs,
    RaytracingAccelerationStructurePrebuildInfo& info) const {
  info = prebuildInfo(inputs);
}

// Validates the library, size limits, recursion depth, root signatures and groups in that order,
// and reports only the first problem. The library test must come first because the rest reads its
// program.
HResult Device::createStateObject(const StateObjectDesc& desc,
                                  std::shared_ptr<StateObject>& stateObject) {
  // Static, so all devices in the process draw from one counter, and atomic, so concurrent calls
  // get different serials.
  static std::atomic<std::uint64_t> nextSerial{1};
  if (desc.library == nullptr || desc.library->rayTracingProgram == nullptr) {
    return stateObjectFailure("needs a compiled ray-tracing library");
  }
  const RayTracingProgram& program = *desc.library->rayTracingProgram;
  // The configured sizes are upper limits: a 16-byte payload fits a limit of 16, and 17 bytes does
  // not.
  if (program.payloadSize > desc.maxPayloadSizeInBytes ||
      program.attributeSize > desc.maxAttributeSizeInBytes) {
    return stateObjectFailure("the library's payload of " + std::to_string(program.payloadSize) +
                              " bytes or attributes of " + std::to_string(program.attributeSize) +
                              " bytes exceed the shader config");
  }
  if (desc.maxTraceRecursionDepth == 0 || desc.maxTraceRecursionDepth > maxRecursionDepthLimit) {
    return stateObjectFailure("the recursion limit must lie between 1 and 31");
  }
  if (const std::string problem = checkRootSignatures(desc, program); !problem.empty()) {
    return stateObjectFailure(problem);
  }
  std::vector<ShaderGroup> groups;
  if (const std::string problem = collectGroups(desc, program, groups); !problem.empty()) {
    return stateObjectFailure(problem);
  }
  // Taken after the last check, so a rejected description uses up no serial.
  const std::uint64_t serial = nextSerial++;
  // Must run before the groups are moved into the state object below.
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    groups[i].identifier = makeIdentifier(serial, i);
  }
  stateObject = std::make_shared<StateObject>(desc, program, std::move(groups));
  return S_OK;
}

}  // namespace softgpu
