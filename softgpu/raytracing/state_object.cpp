/*
 * Looks up a pipeline's shader groups by export name or by identifier bytes; the first match in
 * order wins.
 */
#include "softgpu/raytracing/state_object.h"

#include <cstring>

namespace softgpu {

// Only the address of `program` is kept, so the program must outlive this object.
StateObject::StateObject(StateObjectDesc desc, const RayTracingProgram& program,
                         std::vector<ShaderGroup> groups)
    : desc_(std::move(desc)), program_(&program), groups_(std::move(groups)) {}

const ShaderIdentifier* StateObject::getShaderIdentifier(std::string_view exportName) const {
  for (const ShaderGroup& group : groups_) {
    if (group.exportName == exportName) {
      return &group.identifier;
    }
  }
  return nullptr;
}

const ShaderGroup* StateObject::findGroup(const std::byte* identifier) const {
  for (const ShaderGroup& group : groups_) {
    // Reads up to the full identifier size, so `identifier` must point to that many bytes.
    if (std::memcmp(group.identifier.data(), identifier, SHADER_IDENTIFIER_SIZE_IN_BYTES) == 0) {
      return &group;
    }
  }
  return nullptr;
}

}  // namespace softgpu
