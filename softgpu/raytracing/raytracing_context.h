#pragma once
// What a native ray-tracing program sees while DispatchRays runs: the dispatch size, the
// global resources (constant buffers, textures and samplers through the global root
// signature, the output images), TraceRay, and the local resources of the shader record
// whose program is running. One context per tile of pixels, never shared between threads.

#include <embree3/rtcore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "core/types.h"
#include "softgpu/raytracing/raytracing_program.h"
#include "softgpu/shader_resources.h"

namespace softgpu {

class AccelerationStructure;
class RayObserver;
class RayWaiter;
class RootSignature;
struct ShaderGroup;

// A shader record read from a table: its program and its local root arguments resolved to
// the bytes they address (per local root parameter, up to the end of the buffer).
struct ResolvedRecord {
  const ShaderGroup* group = nullptr;  // null: a null identifier, nothing runs
  std::vector<std::span<const std::byte>> localBuffers;
};

// A writable view of an unordered-access texture.
struct OutputImage {
  std::byte* texels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowPitch = 0;
  Format format = Format::UNKNOWN;
};

// Everything a dispatch reads, resolved once before the first ray.
struct DispatchTables {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const AccelerationStructure* scene = nullptr;
  ShaderResources globals;
  static constexpr std::uint32_t outputSlots = 8;
  std::array<OutputImage, outputSlots> outputs{};  // by u register; unbound ones have no texels
  const RootSignature* localRootSignature = nullptr;
  // The local root parameter of each register the program reads (t and b registers 0 to 7),
  // -1 when the local root signature does not bind it as a root descriptor.
  static constexpr std::uint32_t localRegisterSlots = 8;
  std::array<int, localRegisterSlots> localShaderResourceParameter{};
  std::array<int, localRegisterSlots> localConstantBufferParameter{};
  std::uint32_t maxRecursionDepth = 0;
  std::uint32_t payloadSize = 0;
  ResolvedRecord rayGeneration;
  std::vector<ResolvedRecord> missRecords;
  std::vector<ResolvedRecord> hitGroupRecords;
  // Misuse found while rays run is reported once per dispatch.
  mutable std::atomic<bool> reported{false};
};

// One context per pixel being traced, or per tile when its pixels run one after the other.
class RayTracingContext {
 public:
  // Without a waiter each TraceRay queries the scene at once; with one, the waiter traces the
  // ray together with those of other pixels.
  explicit RayTracingContext(const DispatchTables& tables, RayWaiter* waiter = nullptr);

  std::uint32_t dispatchWidth() const { return tables_.width; }
  std::uint32_t dispatchHeight() const { return tables_.height; }
  const ShaderResources& globals() const { return tables_.globals; }

  // Writes the texel of output u<reg>; outside the image nothing is written.
  void writeOutput(std::uint32_t reg, std::uint32_t x, std::uint32_t y, core::Float4 value);

  // Traces into the dispatch's scene and runs the closest-hit or miss program the tables
  // name for the result. A NaN or zero-length direction, a non-finite origin, or tMin
  // outside 0..tMax, misses.
  void traceRay(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                std::uint32_t rayContributionToHitGroupIndex,
                std::uint32_t multiplierForGeometryContributionToHitGroupIndex,
                std::uint32_t missShaderIndex, void* payload);

  // The bytes of local register t<reg> or b<reg> of the running record; empty if unbound.
  std::span<const std::byte> localBuffer(RegisterType type, std::uint32_t reg) const;

  // Runs the ray-generation program for one pixel.
  void runRayGeneration(std::uint32_t x, std::uint32_t y);

 private:
  bool intersect(const RayDesc& ray, std::uint32_t instanceInclusionMask, RTCRayHit& rayHit);
  void runHit(const RTCRayHit& rayHit, std::uint32_t contribution, std::uint32_t multiplier,
              void* payload);
  void runMiss(std::uint32_t missShaderIndex, void* payload);
  void observe(const RayDesc& ray, std::uint32_t mask, const void* payload, bool hit,
               const RTCRayHit& rayHit) const;

  // Names the next TraceRay call by the path of calls that led to it.
  std::uint32_t nextProgramPosition();

  static constexpr std::uint32_t maxNesting = 32;

  const DispatchTables& tables_;
  RayWaiter* waiter_ = nullptr;
  const ResolvedRecord* current_ = nullptr;
  std::uint32_t depth_ = 0;
  // Per nesting level: the position of the call whose program runs there, and how many rays
  // that program has traced so far.
  // Set level by level as rays nest, so left uninitialised here.
  std::array<std::uint32_t, maxNesting + 1> positions_;
  std::array<std::uint32_t, maxNesting + 1> tracedRays_;
  std::uint32_t pixelX_ = 0;
  std::uint32_t pixelY_ = 0;
  RayObserver* observer_ = nullptr;
};

}  // namespace softgpu
