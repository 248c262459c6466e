#pragma once
// Resource states as bit flags, with Direct3D's values, and their names for messages.

#include <cstdint>
#include <string>

namespace softgpu {

enum class ResourceStates : std::uint32_t {
  COMMON = 0,
  PRESENT = 0,
  VERTEX_AND_CONSTANT_BUFFER = 0x1,
  INDEX_BUFFER = 0x2,
  RENDER_TARGET = 0x4,
  UNORDERED_ACCESS = 0x8,
  DEPTH_WRITE = 0x10,
  DEPTH_READ = 0x20,
  NON_PIXEL_SHADER_RESOURCE = 0x40,
  PIXEL_SHADER_RESOURCE = 0x80,
  COPY_DEST = 0x400,
  COPY_SOURCE = 0x800,
  GENERIC_READ = 0xAC3,
  RAYTRACING_ACCELERATION_STRUCTURE = 0x400000,
};

constexpr ResourceStates operator|(ResourceStates a, ResourceStates b) {
  return static_cast<ResourceStates>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

// True when every flag of `wanted` is set in `state`.
constexpr bool hasAllStates(ResourceStates state, ResourceStates wanted) {
  return (static_cast<std::uint32_t>(state) & static_cast<std::uint32_t>(wanted)) ==
         static_cast<std::uint32_t>(wanted);
}

// "PIXEL_SHADER_RESOURCE | NON_PIXEL_SHADER_RESOURCE", "PRESENT", ...
std::string stateName(ResourceStates state);

}  // namespace softgpu
