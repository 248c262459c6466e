#pragma once
// The constant-buffer and payload layouts of the ray-tracing library, shared by its native
// program and the host code that fills them. HLSL packing: 16-byte registers.

#include <cstddef>
#include <cstdint>

#include "core/types.h"

namespace shaders {

inline constexpr int lightPointCount = 9;
inline constexpr int coneSampleCount = 4;  // SAMPLE_NUM

// One per frame: camera, inverse view-projection, show time and the nine light points.
struct SceneConstantBuffer {
  core::Float4 cameraPos;
  core::Matrix invViewProj;
  float time = 0.0f;
  float padding[3] = {};
  core::Float4 lightPos[lightPointCount];
};

// One per scene instance; the shader reads the first 76 bytes.
struct InstanceConstantBuffer {
  core::Matrix modelMatrix;
  float emit = 0.0f;
  float kr = 0.0f;
  std::int32_t materialID = 0;
  std::uint32_t padding = 0;
};

struct Float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// The record carried through one pixel's recursion.
struct RayPayload {
  core::Float4 color;
  Float3 rayOrig;
  Float3 rayDir;
  Float3 normal;
  Float3 worldPos;
  std::uint32_t depth = 0;
  std::uint32_t rayType = 0;  // shadingRay, lightProbe or lightProbeColourUnread
  std::uint32_t hit = 0;      // light probe: its first surface is a light source
};

// RayPayload::rayType. A light probe carries lightProbeColourUnread while its hit program
// runs when the colour it finds is read only if it met a light source (see shadeHit): the
// program need not look that colour up otherwise.
inline constexpr std::uint32_t shadingRay = 0;
inline constexpr std::uint32_t lightProbe = 1;
inline constexpr std::uint32_t lightProbeColourUnread = 2;

inline constexpr bool isLightProbe(std::uint32_t rayType) {
  return rayType == lightProbe || rayType == lightProbeColourUnread;
}

inline constexpr std::uint32_t rayPayloadSize = 76;
inline constexpr std::uint32_t triangleAttributesSize = 8;

static_assert(sizeof(SceneConstantBuffer) == 240);
static_assert(offsetof(SceneConstantBuffer, invViewProj) == 16);
static_assert(offsetof(SceneConstantBuffer, time) == 80);
static_assert(offsetof(SceneConstantBuffer, lightPos) == 96);

static_assert(sizeof(InstanceConstantBuffer) == 80);
static_assert(offsetof(InstanceConstantBuffer, emit) == 64);
static_assert(offsetof(InstanceConstantBuffer, kr) == 68);
static_assert(offsetof(InstanceConstantBuffer, materialID) == 72);

static_assert(sizeof(RayPayload) == rayPayloadSize);
static_assert(offsetof(RayPayload, rayOrig) == 16 && offsetof(RayPayload, rayDir) == 28);
static_assert(offsetof(RayPayload, normal) == 40 && offsetof(RayPayload, worldPos) == 52);
static_assert(offsetof(RayPayload, depth) == 64 && offsetof(RayPayload, rayType) == 68);
static_assert(offsetof(RayPayload, hit) == 72);

}  // namespace shaders
