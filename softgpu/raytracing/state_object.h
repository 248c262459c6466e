#pragma once
// A ray-tracing pipeline state object: a library of native entry points, its hit groups,
// the payload and attribute sizes, the root signatures and the recursion limit. Exports and
// hit groups are named by 32-byte shader identifiers that shader records carry.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "softgpu/api/raytracing_desc.h"
#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

class RootSignature;
struct ShaderBytecode;

enum class StateObjectType : std::uint32_t { RAYTRACING_PIPELINE = 3 };
enum class HitGroupType : std::uint32_t { TRIANGLES = 0 };

struct HitGroupDesc {
  std::string hitGroupExport;
  HitGroupType type = HitGroupType::TRIANGLES;
  std::string anyHitShaderImport;
  std::string closestHitShaderImport;
  std::string intersectionShaderImport;
};

// The sub-objects of the pipeline in one description. The local root signature applies to
// every export.
struct StateObjectDesc {
  StateObjectType type = StateObjectType::RAYTRACING_PIPELINE;
  std::shared_ptr<const ShaderBytecode> library;
  std::vector<std::string> exports;
  std::vector<HitGroupDesc> hitGroups;
  std::uint32_t maxPayloadSizeInBytes = 0;
  std::uint32_t maxAttributeSizeInBytes = 0;
  std::shared_ptr<RootSignature> localRootSignature;
  std::shared_ptr<RootSignature> globalRootSignature;
  std::uint32_t maxTraceRecursionDepth = 0;
};

// What a shader identifier stands for.
struct ShaderGroup {
  std::string exportName;
  RayTracingShaderKind kind = RayTracingShaderKind::RAY_GENERATION;
  const RayTracingEntry* entry = nullptr;  // the closest hit for a hit group
  ShaderIdentifier identifier{};
};

class StateObject {
 public:
  // Use Device::createStateObject.
  StateObject(StateObjectDesc desc, const RayTracingProgram& program,
              std::vector<ShaderGroup> groups);

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  const StateObjectDesc& desc() const { return desc_; }
  const RayTracingProgram& program() const { return *program_; }

  // Null for a name the pipeline does not export.
  const ShaderIdentifier* getShaderIdentifier(std::string_view exportName) const;
  // Null for an identifier this pipeline did not hand out.
  const ShaderGroup* findGroup(const std::byte* identifier) const;

 private:
  std::string name_ = "unnamed state object";
  StateObjectDesc desc_;
  const RayTracingProgram* program_;
  std::vector<ShaderGroup> groups_;
};

}  // namespace softgpu
