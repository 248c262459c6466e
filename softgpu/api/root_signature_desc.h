/*
 * Plain value types that spell out a root signature. A RootSignatureDesc owns its parameters and
 * static samplers in vectors, and a table parameter owns its ranges the same way, so copying a
 * description copies all of it and leaves no pointers to keep alive. The enumerators carry the
 * numeric values of Direct3D 12's own enumerations, so renumbering one would break that match.
 * Nothing here checks a description; the types only carry it.
 */
#pragma once
// Root-signature descriptions: the layout of what a program reads (root descriptors,
// descriptor tables of ranges, root constants, static samplers), shaped like Direct3D's.

#include <cfloat>
#include <cstdint>
#include <vector>

namespace softgpu {

enum class ShaderVisibility : std::uint32_t {
  ALL = 0,
  VERTEX = 1,
  HULL = 2,
  DOMAIN = 3,
  GEOMETRY = 4,
  PIXEL = 5
};

enum class RootSignatureFlags : std::uint32_t {
  NONE = 0,
  ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT = 0x1,
  DENY_VERTEX_SHADER_ROOT_ACCESS = 0x2,
  DENY_HULL_SHADER_ROOT_ACCESS = 0x4,
  DENY_DOMAIN_SHADER_ROOT_ACCESS = 0x8,
  DENY_GEOMETRY_SHADER_ROOT_ACCESS = 0x10,
  DENY_PIXEL_SHADER_ROOT_ACCESS = 0x20,
  ALLOW_STREAM_OUTPUT = 0x40,
  LOCAL_ROOT_SIGNATURE = 0x80,
};

// A scoped enum has no built-in operator|, so the flags are combined through their integer type.
// For example 0x1 | 0x40 gives 0x41, which allows both an input layout and stream output.
constexpr RootSignatureFlags operator|(RootSignatureFlags a, RootSignatureFlags b) {
  return static_cast<RootSignatureFlags>(static_cast<std::uint32_t>(a) |
                                         static_cast<std::uint32_t>(b));
}

enum class RootParameterType : std::uint32_t {
  DESCRIPTOR_TABLE = 0,
  CONSTANTS_32BIT = 1,
  CBV = 2,
  SRV = 3,
  UAV = 4
};

enum class DescriptorRangeType : std::uint32_t { SRV = 0, UAV = 1, CBV = 2, SAMPLER = 3 };

// numDescriptors of a range that reaches to the end of the heap.
inline constexpr std::uint32_t UNBOUNDED_DESCRIPTORS = 0xFFFFFFFFu;
// offsetInDescriptorsFromTableStart of a range that follows the previous one.
inline constexpr std::uint32_t DESCRIPTOR_RANGE_OFFSET_APPEND = 0xFFFFFFFFu;

struct DescriptorRange {
  DescriptorRangeType rangeType = DescriptorRangeType::SRV;
  // Test for UNBOUNDED_DESCRIPTORS before adding this to an offset: in 32 bits 0xFFFFFFFF + 4
  // wraps to 3.
  std::uint32_t numDescriptors = 1;
  std::uint32_t baseShaderRegister = 0;
  std::uint32_t registerSpace = 0;
  // With the append default, a range that follows one of 4 descriptors at offset 0 starts at
  // offset 4.
  std::uint32_t offsetInDescriptorsFromTableStart = DESCRIPTOR_RANGE_OFFSET_APPEND;
};

struct RootDescriptor {
  std::uint32_t shaderRegister = 0;
  std::uint32_t registerSpace = 0;
};

struct RootConstants {
  std::uint32_t shaderRegister = 0;
  std::uint32_t registerSpace = 0;
  // Counted in 32-bit values, not bytes: a 4x4 float matrix takes 16.
  std::uint32_t num32BitValues = 0;
};

struct RootParameter {
  // Selects which of the members below counts. Changing it does not clear the others, so they may
  // hold stale values and must not be read.
  RootParameterType parameterType = RootParameterType::CBV;
  std::vector<DescriptorRange> ranges;  // DESCRIPTOR_TABLE only
  RootDescriptor descriptor;            // CBV, SRV, UAV
  RootConstants constants;              // CONSTANTS_32BIT
  ShaderVisibility shaderVisibility = ShaderVisibility::ALL;
};

enum class Filter : std::uint32_t {
  MIN_MAG_MIP_POINT = 0,
  MIN_MAG_POINT_MIP_LINEAR = 0x1,
  MIN_MAG_LINEAR_MIP_POINT = 0x14,
  MIN_MAG_MIP_LINEAR = 0x15,
  ANISOTROPIC = 0x55,
};

enum class TextureAddressMode : std::uint32_t {
  WRAP = 1,
  MIRROR = 2,
  CLAMP = 3,
  BORDER = 4,
  MIRROR_ONCE = 5
};

enum class ComparisonFunc : std::uint32_t {
  NEVER = 1,
  LESS = 2,
  EQUAL = 3,
  LESS_EQUAL = 4,
  GREATER = 5,
  NOT_EQUAL = 6,
  GREATER_EQUAL = 7,
  ALWAYS = 8
};

enum class StaticBorderColor : std::uint32_t {
  TRANSPARENT_BLACK = 0,
  OPAQUE_BLACK = 1,
  OPAQUE_WHITE = 2
};

// The defaults are those of the root-signature language's StaticSampler.
struct StaticSamplerDesc {
  Filter filter = Filter::ANISOTROPIC;
  TextureAddressMode addressU = TextureAddressMode::WRAP;
  TextureAddressMode addressV = TextureAddressMode::WRAP;
  TextureAddressMode addressW = TextureAddressMode::WRAP;
  float mipLODBias = 0.0f;
  std::uint32_t maxAnisotropy = 16;
  ComparisonFunc comparisonFunc = ComparisonFunc::LESS_EQUAL;
  StaticBorderColor borderColor = StaticBorderColor::OPAQUE_WHITE;
  float minLOD = 0.0f;
  // The largest float leaves the mip level with no practical upper limit.
  float maxLOD = FLT_MAX;
  std::uint32_t shaderRegister = 0;
  std::uint32_t registerSpace = 0;
  ShaderVisibility shaderVisibility = ShaderVisibility::ALL;
};

struct RootSignatureDesc {
  std::vector<RootParameter> parameters;
  std::vector<StaticSamplerDesc> staticSamplers;
  RootSignatureFlags flags = RootSignatureFlags::NONE;
};

}  // namespace softgpu
