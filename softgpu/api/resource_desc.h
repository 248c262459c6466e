#pragma once
// Descriptions of heaps and resources, shaped like Direct3D's so that a real device can take
// the same values.

#include <cstdint>

#include "softgpu/memory/format.h"

namespace softgpu {

using GpuVirtualAddress = std::uint64_t;

enum class HeapType : std::uint32_t { DEFAULT = 1, UPLOAD = 2, READBACK = 3, CUSTOM = 4 };
enum class CpuPageProperty : std::uint32_t {
  UNKNOWN = 0,
  NOT_AVAILABLE = 1,
  WRITE_COMBINE = 2,
  WRITE_BACK = 3
};
enum class MemoryPool : std::uint32_t { UNKNOWN = 0, L0 = 1, L1 = 2 };

struct HeapProperties {
  HeapType type = HeapType::DEFAULT;
  CpuPageProperty cpuPageProperty = CpuPageProperty::UNKNOWN;
  MemoryPool memoryPool = MemoryPool::UNKNOWN;
  std::uint32_t creationNodeMask = 1;
  std::uint32_t visibleNodeMask = 1;
};

enum class ResourceDimension : std::uint32_t { UNKNOWN = 0, BUFFER = 1, TEXTURE2D = 3 };
enum class TextureLayout : std::uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

enum class ResourceFlags : std::uint32_t {
  NONE = 0,
  ALLOW_RENDER_TARGET = 0x1,
  ALLOW_DEPTH_STENCIL = 0x2,
  ALLOW_UNORDERED_ACCESS = 0x4,
};

constexpr bool hasFlag(ResourceFlags flags, ResourceFlags flag) {
  return (static_cast<std::uint32_t>(flags) & static_cast<std::uint32_t>(flag)) != 0;
}

struct SampleDesc {
  std::uint32_t count = 1;
  std::uint32_t quality = 0;
};

struct ResourceDesc {
  ResourceDimension dimension = ResourceDimension::UNKNOWN;
  std::uint64_t alignment = 0;
  std::uint64_t width = 0;  // bytes for a buffer, texels for a texture
  std::uint32_t height = 1;
  std::uint16_t depthOrArraySize = 1;
  std::uint16_t mipLevels = 1;  // 0 asks for the full chain; only level 0 is stored
  Format format = Format::UNKNOWN;
  SampleDesc sampleDesc;
  TextureLayout layout = TextureLayout::UNKNOWN;
  ResourceFlags flags = ResourceFlags::NONE;

  static ResourceDesc buffer(std::uint64_t size, ResourceFlags flags = ResourceFlags::NONE);
  static ResourceDesc texture2D(Format format, std::uint64_t width, std::uint32_t height,
                                ResourceFlags flags = ResourceFlags::NONE);
};

struct ClearValue {
  Format format = Format::UNKNOWN;
  float color[4] = {};
  float depth = 1.0f;
  std::uint8_t stencil = 0;
};

// A region of a texture: left, top, front inclusive; right, bottom, back exclusive.
struct Box {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t front = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;
  std::uint32_t back = 1;
};

struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

}  // namespace softgpu
