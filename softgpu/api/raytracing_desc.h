#pragma once
// Descriptions of ray-tracing work: acceleration-structure geometry and build inputs, the
// 64-byte instance description, shader identifiers and records, and the dispatch.

#include <array>
#include <cstdint>

#include "softgpu/memory/format.h"
#include "softgpu/api/resource_desc.h"

namespace softgpu {

enum class RaytracingGeometryType : std::uint32_t { TRIANGLES = 0 };
enum class RaytracingGeometryFlags : std::uint32_t { NONE = 0, OPAQUE = 1 };

struct GpuVirtualAddressAndStride {
  GpuVirtualAddress startAddress = 0;
  std::uint64_t strideInBytes = 0;
};

struct RaytracingGeometryTrianglesDesc {
  GpuVirtualAddress transform3x4 = 0;
  Format indexFormat = Format::UNKNOWN;
  Format vertexFormat = Format::UNKNOWN;
  std::uint32_t indexCount = 0;
  std::uint32_t vertexCount = 0;
  GpuVirtualAddress indexBuffer = 0;
  GpuVirtualAddressAndStride vertexBuffer;
};

struct RaytracingGeometryDesc {
  RaytracingGeometryType type = RaytracingGeometryType::TRIANGLES;
  RaytracingGeometryFlags flags = RaytracingGeometryFlags::NONE;
  RaytracingGeometryTrianglesDesc triangles;
};

enum class RaytracingAccelerationStructureType : std::uint32_t { TOP_LEVEL = 0, BOTTOM_LEVEL = 1 };

enum class RaytracingAccelerationStructureBuildFlags : std::uint32_t {
  NONE = 0,
  ALLOW_UPDATE = 1,
  ALLOW_COMPACTION = 2,
  PREFER_FAST_TRACE = 4,
  PREFER_FAST_BUILD = 8,
  MINIMIZE_MEMORY = 0x10
};

enum class ElementsLayout : std::uint32_t { ARRAY = 0 };

struct BuildRaytracingAccelerationStructureInputs {
  RaytracingAccelerationStructureType type = RaytracingAccelerationStructureType::BOTTOM_LEVEL;
  RaytracingAccelerationStructureBuildFlags flags = RaytracingAccelerationStructureBuildFlags::NONE;
  std::uint32_t numDescs = 0;
  ElementsLayout descsLayout = ElementsLayout::ARRAY;
  GpuVirtualAddress instanceDescs = 0;                    // top level
  const RaytracingGeometryDesc* geometryDescs = nullptr;  // bottom level
};

struct RaytracingAccelerationStructurePrebuildInfo {
  std::uint64_t resultDataMaxSizeInBytes = 0;
  std::uint64_t scratchDataSizeInBytes = 0;
  std::uint64_t updateScratchDataSizeInBytes = 0;
};

struct BuildRaytracingAccelerationStructureDesc {
  GpuVirtualAddress destAccelerationStructureData = 0;
  BuildRaytracingAccelerationStructureInputs inputs;
  GpuVirtualAddress sourceAccelerationStructureData = 0;
  GpuVirtualAddress scratchAccelerationStructureData = 0;
};

// The device traces with RAY_FLAG_NONE only and runs no any-hit programs: no triangle is
// culled, whichever side faces the ray, and a non-opaque hit is accepted like an opaque one.
// Traversal therefore honours these four flags as it is; a build refuses any other bit.
enum class RaytracingInstanceFlags : std::uint32_t {
  NONE = 0,
  TRIANGLE_CULL_DISABLE = 0x1,
  TRIANGLE_FRONT_COUNTERCLOCKWISE = 0x2,
  FORCE_OPAQUE = 0x4,
  FORCE_NON_OPAQUE = 0x8
};
inline constexpr std::uint32_t RAYTRACING_INSTANCE_FLAGS_DEFINED = 0xF;

// The 64-byte instance description a top-level build reads from memory.
struct RaytracingInstanceDesc {
  float transform[3][4] = {};
  std::uint32_t instanceID : 24 = 0;
  std::uint32_t instanceMask : 8 = 0;
  std::uint32_t instanceContributionToHitGroupIndex : 24 = 0;
  std::uint32_t flags : 8 = 0;
  GpuVirtualAddress accelerationStructure = 0;
};
static_assert(sizeof(RaytracingInstanceDesc) == 64);

inline constexpr std::uint32_t SHADER_IDENTIFIER_SIZE_IN_BYTES = 32;
inline constexpr std::uint32_t RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT = 32;
inline constexpr std::uint32_t RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT = 64;

using ShaderIdentifier = std::array<std::byte, SHADER_IDENTIFIER_SIZE_IN_BYTES>;

struct GpuVirtualAddressRange {
  GpuVirtualAddress startAddress = 0;
  std::uint64_t sizeInBytes = 0;
};

struct GpuVirtualAddressRangeAndStride {
  GpuVirtualAddress startAddress = 0;
  std::uint64_t sizeInBytes = 0;
  std::uint64_t strideInBytes = 0;
};

// shader record = {shader identifier, local root arguments}
struct DispatchRaysDesc {
  GpuVirtualAddressRange rayGenerationShaderRecord;
  GpuVirtualAddressRangeAndStride missShaderTable;
  GpuVirtualAddressRangeAndStride hitGroupTable;
  GpuVirtualAddressRangeAndStride callableShaderTable;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
};

}  // namespace softgpu
