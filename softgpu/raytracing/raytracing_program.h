#pragma once
// Native ray-tracing programs: the entry points of an HLSL library as C++ functions. The
// device runs them during DispatchRays: the ray-generation function once per pixel, and
// TraceRay (RayTracingContext::traceRay) calls the closest-hit or miss function that the
// shader tables name, passing the payload by pointer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "softgpu/shading/shader_register.h"
#include "softgpu/shading/texture_view.h"

namespace softgpu {

class RayTracingContext;
struct ResolvedRecord;

enum class RayTracingShaderKind { RAY_GENERATION, CLOSEST_HIT, MISS };

struct BuiltInTriangleIntersectionAttributes {
  float barycentrics[2] = {};
};

// TraceRay's flags, as the platform numbers them; the device acts on these two. With
// SKIP_CLOSEST_HIT_SHADER no closest-hit program runs for the ray's hit, so nothing can read
// which surface it met: a batched dispatch then asks Embree only whether the ray hits
// anything (an occlusion query), and the miss program still runs for a miss.
enum RayFlag : std::uint32_t {
  RAY_FLAG_NONE = 0x00,
  RAY_FLAG_ACCEPT_FIRST_HIT_AND_END_SEARCH = 0x04,
  RAY_FLAG_SKIP_CLOSEST_HIT_SHADER = 0x08,
};

struct RayDesc {
  float origin[3] = {};
  float tMin = 0.0f;
  float direction[3] = {};
  float tMax = 0.0f;
};

// A rectangle of the dispatch's pixels.
struct PixelRect {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;  // exclusive
  std::uint32_t y1 = 0;
};

// One pixel's ray for RayTracingContext::traceRaysOfPixels: the ray-generation program of
// pixel (x, y) traces `ray` with `payload`.
struct PixelRay {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  RayDesc ray;
  void* payload = nullptr;
};

// What a closest-hit program reads of its hit besides the payload and the attributes.
struct HitInfo {
  std::uint32_t primitiveIndex = 0;
  std::uint32_t instanceIndex = 0;
  std::uint32_t instanceID = 0;
  float rayTCurrent = 0.0f;
};

using RayGenerationFunction = void (*)(RayTracingContext& context, std::uint32_t x,
                                       std::uint32_t y);
// The ray-generation program of a whole rectangle of pixels at once: what the per-pixel
// function does for each pixel, with its TraceRay calls made together through
// traceRaysOfPixels. Optional; the per-pixel function stays the reference.
using RayGenerationTileFunction = void (*)(RayTracingContext& context, const PixelRect& tile);
using ClosestHitFunction = void (*)(RayTracingContext& context, void* payload,
                                    const BuiltInTriangleIntersectionAttributes& attributes,
                                    const HitInfo& hit);
using MissFunction = void (*)(RayTracingContext& context, void* payload);

// One closest-hit call of a batch: the hit of pixel (x, y)'s ray and the payload it carries.
struct HitCall {
  void* payload = nullptr;
  BuiltInTriangleIntersectionAttributes attributes;
  HitInfo hit;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  const ResolvedRecord* record = nullptr;  // for RayTracingContext::localBuffer
  bool finished = false;
};
// The closest-hit program of many hits of one hit group at once, for the camera rays a
// tile's ray generation traces together. For each call it can run whole without tracing
// rays, it does what the per-hit function does and sets `finished`; it leaves the others
// untouched, and they run one by one through the per-hit function. Each call touches only
// its own payload, so the order among calls is free. Optional; the per-hit function stays
// the reference.
using ClosestHitBatchFunction = void (*)(RayTracingContext& context, std::span<HitCall> calls);

// One miss-program call of a batch: pixel (x, y)'s ray met nothing.
struct MissCall {
  void* payload = nullptr;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool finished = false;
};
// The miss program of many camera rays at once, as ClosestHitBatchFunction is for hits.
using MissBatchFunction = void (*)(RayTracingContext& context, std::span<MissCall> calls);

struct RayTracingEntry {
  std::string name;
  RayTracingShaderKind kind = RayTracingShaderKind::RAY_GENERATION;
  RayGenerationFunction rayGeneration = nullptr;
  ClosestHitFunction closestHit = nullptr;
  MissFunction miss = nullptr;
  RayGenerationTileFunction rayGenerationTile = nullptr;  // ray generation only, optional
  ClosestHitBatchFunction closestHitBatch = nullptr;      // closest hit only, optional
  MissBatchFunction missBatch = nullptr;                  // miss only, optional
};

struct RayTracingProgram {
  std::string name;
  std::vector<RayTracingEntry> entries;
  std::uint32_t payloadSize = 0;
  std::uint32_t attributeSize = 0;
  ShaderRegister sceneRegister;                 // the acceleration structure, a root SRV
  std::vector<ShaderRegister> outputRegisters;  // u registers written with writeOutput
  std::vector<ShaderRegister> globalRegisters;  // b, t, s registers read through globals()
  std::vector<ShaderRegister> localRegisters;   // root SRVs and CBVs of the shader record
};

void registerRayTracingProgram(RayTracingProgram program);
// Null when no program of that name is registered.
const RayTracingProgram* findRayTracingProgram(std::string_view name);
const RayTracingEntry* findEntry(const RayTracingProgram& program, std::string_view name);

}  // namespace softgpu
