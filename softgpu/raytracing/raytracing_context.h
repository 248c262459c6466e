#pragma once
// What a native ray-tracing program sees while DispatchRays runs: the dispatch size, the
// global resources (constant buffers, textures and samplers through the global root
// signature, the output images), TraceRay, and the local resources of the shader record
// whose program is running. One context per tile of pixels, never shared between threads.

#include <embree3/rtcore.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/memory/half.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/hit_barycentrics.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/raytracing_program.h"
#include "softgpu/raytracing/state_object.h"
#include "softgpu/shading/shader_resources.h"

namespace softgpu {

class RayHitStream;
class RayObserver;
class RootSignature;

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
  HalfBitsFunction toHalves = nullptr;  // for half-float images
};

// Everything a dispatch reads, resolved once before the first ray.
struct DispatchTables {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  DeviceSettings settings;  // of the device whose list records the dispatch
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

  const DispatchTables& tables() const { return tables_; }
  std::uint32_t dispatchWidth() const { return tables_.width; }
  std::uint32_t dispatchHeight() const { return tables_.height; }
  const ShaderResources& globals() const { return tables_.globals; }
  // Which form a program with two runs (DeviceSettings::programForm).
  ProgramForm programForm() const { return tables_.settings.programForm; }

  // Writes the texel of output u<reg>; outside the image nothing is written. Inline, so
  // that the value goes from the program's registers to the image without a trip through
  // memory (a reload of a value just stored in parts stalls the processor).
  void writeOutput(std::uint32_t reg, std::uint32_t x, std::uint32_t y, core::Float4 value) {
    if (reg >= DispatchTables::outputSlots) {
      return;
    }
    const OutputImage& image = tables_.outputs[reg];
    if (image.texels == nullptr || x >= image.width || y >= image.height) {
      return;
    }
    std::byte* row = image.texels + std::size_t{y} * image.rowPitch;
    const FloatLanes4 values = {value.x, value.y, value.z, value.w};
    if (image.format == Format::R16G16B16A16_FLOAT) {
      const std::uint64_t halves = image.toHalves(values);
      std::memcpy(row + x * 8u, &halves, sizeof halves);
    } else {
      std::memcpy(row + x * 16u, &values, sizeof values);
    }
  }

  // Writes `count` texels of output u<reg> from (x, y) rightwards, as writeOutput would one by
  // one, converting them together.
  void writeOutputRow(std::uint32_t reg, std::uint32_t x, std::uint32_t y,
                      const core::Float4* values, std::uint32_t count);

  // Traces into the dispatch's scene and runs the closest-hit or miss program the tables
  // name for the result (no closest-hit program with RAY_FLAG_SKIP_CLOSEST_HIT_SHADER). A
  // NaN or zero-length direction, a non-finite origin, or tMin outside 0..tMax, misses.
  // Inline with the rest of the per-ray path below: the programs' values reach the ray
  // and the hit programs without trips through memory and calls.
  void traceRay(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                std::uint32_t rayContributionToHitGroupIndex,
                std::uint32_t multiplierForGeometryContributionToHitGroupIndex,
                std::uint32_t missShaderIndex, void* payload,
                std::uint32_t rayFlags = RAY_FLAG_NONE);

  // TraceRay for each of `rays` in turn, all with `payload`, as the calls would run one after
  // another: `prepare(k)` sets the payload up before ray k's closest-hit or miss program
  // runs, `finish(k)` reads it after. What TraceRay finds does not depend on the payload, so
  // a batched dispatch traces all the rays up front, with one wait instead of one per ray;
  // the programs still run in turn.
  template <class Prepare, class Finish>
  void traceRaySequence(std::span<const RayDesc> rays, const TraceArguments& arguments,
                        void* payload, Prepare&& prepare, Finish&& finish);

  // For ray-generation programs of whole tiles: TraceRay for each pixel's ray, as that
  // pixel's ray-generation program would call it. A pixel appears at most once per call;
  // a batched dispatch traces the rays together.
  void traceRaysOfPixels(std::span<const PixelRay> rays, std::uint32_t instanceInclusionMask,
                         std::uint32_t rayContributionToHitGroupIndex,
                         std::uint32_t multiplierForGeometryContributionToHitGroupIndex,
                         std::uint32_t missShaderIndex);

  // The bytes of local register t<reg> or b<reg> of the running record; empty if unbound.
  std::span<const std::byte> localBuffer(RegisterType type, std::uint32_t reg) const;
  // The same for a call of a closest-hit batch.
  std::span<const std::byte> localBuffer(const HitCall& call, RegisterType type,
                                         std::uint32_t reg) const;

  // Runs the ray-generation program for one pixel.
  void runRayGeneration(std::uint32_t x, std::uint32_t y);

  // Whether the ray-generation program has a form for whole tiles.
  bool hasRayGenerationTile() const;
  // Runs that form for `tile`; its traceRaysOfPixels calls go to `tracer`.
  void runRayGenerationTile(const PixelRect& tile, PixelRayTracer* tracer);

  // For a batched dispatch that traced the rays of traceRaysOfPixels itself. Puts the context
  // in the state of pixel (x, y)'s ray-generation program making its TraceRay call number
  // `call` (0 the first), and gives that call's program position.
  std::uint32_t enterRayGeneration(std::uint32_t x, std::uint32_t y, std::uint32_t call);
  // Fills `rayHit` for the ray as TraceRay gives it to Embree, as a miss until traced;
  // false for rays that miss without tracing (their result is a miss already).
  static bool prepareRay(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                         RTCRayHit& rayHit);
  // Its plain form, field by field, kept as its reference.
  static bool prepareRayReference(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                                  RTCRayHit& rayHit);
  // The rest of a TraceRay call once its ray has been traced: the observer sees it, then the
  // closest-hit or miss program runs.
  void finishTrace(const RayDesc& ray, const TraceArguments& arguments, void* payload,
                   const RTCRayHit& rayHit, bool hit);
  // finishTrace for a ray the observer has seen already (runProgramBatches shows it every
  // ray it is given).
  void runTracedRayPrograms(const TraceArguments& arguments, void* payload, const RTCRayHit& rayHit,
                            bool hit);
  // For a batched dispatch, once the rays of a traceRaysOfPixels call are traced: of the
  // rays whose `pending` flag is set, the hits whose hit group has a batch form go to it, a
  // batch per hit group, and the misses to the miss program's batch form; the flag is
  // cleared for the rays whose programs a batch ran whole. The observer sees each ray given,
  // before any program runs; the programs left to run go on with runTracedRayPrograms.
  void runProgramBatches(std::span<const PixelRay> rays, const TraceArguments& arguments,
                         std::span<const RTCRayHit> results, std::span<char> pending);
  // The same for rays traced as a stream, ray i's result being the stream's ray i.
  void runProgramBatches(std::span<const PixelRay> rays, const TraceArguments& arguments,
                         const RayHitStream& results, std::span<char> pending);
  // The position of ray generation's TraceRay call number `call`.
  static std::uint32_t rayGenerationCallPosition(std::uint32_t call);
  // Reports a misuse found while rays run, once per dispatch.
  void reportProblem(const std::string& problem) const;

 private:
  bool intersect(const RayDesc& ray, std::uint32_t instanceInclusionMask, bool occlusionOnly,
                 RTCRayHit& rayHit);
  void runHit(const RTCRayHit& rayHit, std::uint32_t contribution, std::uint32_t multiplier,
              void* payload);
  struct ProgramBatchCalls;
  // The batch form a hit of this instance and geometry goes to, if any.
  struct HitBatchLookUp {
    std::uint32_t instance = RTC_INVALID_GEOMETRY_ID;
    std::uint32_t geometry = RTC_INVALID_GEOMETRY_ID;
    const ResolvedRecord* record = nullptr;
    ClosestHitBatchFunction function = nullptr;
    std::uint32_t instanceID = 0;
  };
  HitBatchLookUp lookUpBatch(std::uint32_t instance, std::uint32_t geometry,
                             const TraceArguments& arguments) const;
  // `Hits` reads the results ray by ray (an array of RTCRayHits or a stream).
  template <class Hits>
  void collectBatchCalls(std::span<const PixelRay> rays, const TraceArguments& arguments,
                         const Hits& results, std::span<const char> pending,
                         ProgramBatchCalls& calls) const;
  template <class Hits>
  void runProgramBatchesOf(std::span<const PixelRay> rays, const TraceArguments& arguments,
                           const Hits& results, std::span<char> pending);
  // The index of the hit group record a hit runs.
  std::uint64_t hitGroupIndex(const RTCRayHit& rayHit, std::uint32_t contribution,
                              std::uint32_t multiplier) const {
    return hitGroupIndex(rayHit.hit.instID[0], rayHit.hit.geomID, contribution, multiplier);
  }
  std::uint64_t hitGroupIndex(std::uint32_t instance, std::uint32_t geometry,
                              std::uint32_t contribution, std::uint32_t multiplier) const;
  std::span<const std::byte> localBufferOf(const ResolvedRecord* record, RegisterType type,
                                           std::uint32_t reg) const;
  void runMiss(std::uint32_t missShaderIndex, void* payload);
  // The barycentrics a closest-hit program reads (DeviceSettings::exactBarycentrics).
  BuiltInTriangleIntersectionAttributes barycentricsOf(const RTCRayHit& rayHit) const {
    return tables_.settings.exactBarycentrics
               ? hitBarycentrics(*tables_.scene, rayHit)
               : BuiltInTriangleIntersectionAttributes{{rayHit.hit.u, rayHit.hit.v}};
  }
  void observe(const RayDesc& ray, const TraceArguments& arguments, const void* payload, bool hit,
               const RTCRayHit& rayHit) const;
  template <class Hits>
  void observePixelRays(std::span<const PixelRay> rays, const TraceArguments& arguments,
                        const Hits& results, std::span<const char> pending);
  void reportTooDeep() const;
  void reportMissingHitGroup(std::uint64_t index) const;
  void reportMissingMiss(std::uint32_t missShaderIndex) const;
  void traceAtOnce(RTCRayHit& rayHit) const;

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
  PixelRayTracer* pixelTracer_ = nullptr;
};

// The per-ray path, inline: see traceRay.

namespace detail {

// Embree's kernels assert on such rays; on hardware they simply miss. The direction's squared
// length and the origin must be finite: x - x is 0 for a finite x and NaN for an infinite or
// NaN one, so one sum tests all four.
inline bool traceable(const RayDesc& ray) {
#if defined(__x86_64__)
  // The same on vectors: the squares of the direction summed as above, (x x + y y) + z z, in
  // the first lane; the origin's o - o in three lanes (tMin's lane is left out, as above).
  const __m128 direction = _mm_loadu_ps(ray.direction);  // x, y, z, tMax
  const __m128 origin = _mm_loadu_ps(ray.origin);        // x, y, z, tMin
  const __m128 squares = _mm_mul_ps(direction, direction);
  const __m128 lengthSquared =
      _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
                 _mm_movehl_ps(squares, squares));
  const __m128 originZeros = _mm_sub_ps(origin, origin);
  const bool originFinite = (_mm_movemask_ps(_mm_cmpunord_ps(originZeros, originZeros)) & 7) == 0;
  const float length = _mm_cvtss_f32(lengthSquared);
  return originFinite && length - length == 0.0f && length > 0.0f && ray.tMin >= 0.0f &&
         ray.tMin <= ray.tMax;
#else
  const float* d = ray.direction;
  const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float* o = ray.origin;
  const float zeroIfFinite =
      (lengthSquared - lengthSquared) + (o[0] - o[0]) + (o[1] - o[1]) + (o[2] - o[2]);
  return zeroIfFinite == 0.0f && lengthSquared > 0.0f && ray.tMin >= 0.0f && ray.tMin <= ray.tMax;
#endif
}

// The plain form of traceable, kept as its reference.
inline bool traceableReference(const RayDesc& ray) {
  const float* d = ray.direction;
  const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float* o = ray.origin;
  return std::isfinite(lengthSquared) && lengthSquared > 0.0f && std::isfinite(o[0]) &&
         std::isfinite(o[1]) && std::isfinite(o[2]) && ray.tMin >= 0.0f && ray.tMin <= ray.tMax;
}

}  // namespace detail

inline bool RayTracingContext::prepareRay(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                                          RTCRayHit& rayHit) {
#if defined(__x86_64__)
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  if (!detail::traceable(ray)) {
    return false;
  }
  // prepareRayReference's fields written as three vectors: RayDesc's origin and tMin, and its
  // direction, lie as Embree's org_x to tnear and dir_x to dir_z do; time is 0, and after it
  // come tfar, the mask's low 8 bits, and id and flags, both 0.
  static_assert(offsetof(RayDesc, tMin) == 12 && offsetof(RayDesc, direction) == 16 &&
                offsetof(RayDesc, tMax) == 28);
  static_assert(offsetof(RTCRay, tnear) == 12 && offsetof(RTCRay, dir_x) == 16 &&
                offsetof(RTCRay, time) == 28 && offsetof(RTCRay, tfar) == 32 &&
                offsetof(RTCRay, mask) == 36 && offsetof(RTCRay, id) == 40 &&
                offsetof(RTCRay, flags) == 44);
  const __m128 originAndNear = _mm_loadu_ps(ray.origin);
  const __m128 directionAndFar = _mm_loadu_ps(ray.direction);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 maskIdFlags = _mm_castsi128_ps(
      _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(instanceInclusionMask & 0xFFu)), 4));
  const __m128 far = _mm_shuffle_ps(directionAndFar, directionAndFar, _MM_SHUFFLE(3, 3, 3, 3));
  _mm_storeu_ps(&rayHit.ray.org_x, originAndNear);
  _mm_storeu_ps(&rayHit.ray.dir_x, _mm_and_ps(directionAndFar, xyz));
  _mm_storeu_ps(&rayHit.ray.tfar, _mm_move_ss(maskIdFlags, far));
  return true;
#else
  return prepareRayReference(ray, instanceInclusionMask, rayHit);
#endif
}

inline bool RayTracingContext::prepareRayReference(const RayDesc& ray,
                                                   std::uint32_t instanceInclusionMask,
                                                   RTCRayHit& rayHit) {
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  if (!detail::traceable(ray)) {
    return false;
  }
  rayHit.ray.org_x = ray.origin[0];
  rayHit.ray.org_y = ray.origin[1];
  rayHit.ray.org_z = ray.origin[2];
  rayHit.ray.tnear = ray.tMin;
  rayHit.ray.dir_x = ray.direction[0];
  rayHit.ray.dir_y = ray.direction[1];
  rayHit.ray.dir_z = ray.direction[2];
  rayHit.ray.time = 0.0f;
  rayHit.ray.tfar = ray.tMax;
  rayHit.ray.mask = instanceInclusionMask & 0xFFu;  // only the low 8 bits take part
  rayHit.ray.id = 0;
  rayHit.ray.flags = 0;
  return true;
}

inline bool RayTracingContext::intersect(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                                         bool occlusionOnly, RTCRayHit& rayHit) {
  if (!prepareRay(ray, instanceInclusionMask, rayHit)) {
    return false;
  }
  if (waiter_ != nullptr) {
    waiter_->await({&rayHit, nextProgramPosition(), occlusionOnly});
  } else {
    // The one-ray-at-a-time reference always finds the closest hit.
    traceAtOnce(rayHit);
  }
  return rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

namespace detail {

// FNV-1a step over (caller's position, index of this call among the caller's calls).
inline std::uint32_t childPosition(std::uint32_t caller, std::uint32_t call, std::uint32_t depth) {
  return (caller ^ call) * 16777619u + (depth + 1u);
}

inline constexpr std::uint32_t rayGenerationPosition = 2166136261u;

// Whether a ray with these flags needs no more of its hit than that it hit.
inline bool occlusionOnly(std::uint32_t rayFlags) {
  return (rayFlags & RAY_FLAG_SKIP_CLOSEST_HIT_SHADER) != 0;
}

}  // namespace detail

inline std::uint32_t RayTracingContext::rayGenerationCallPosition(std::uint32_t call) {
  return detail::childPosition(detail::rayGenerationPosition, call, 0);
}

inline std::uint32_t RayTracingContext::nextProgramPosition() {
  const std::uint32_t position =
      detail::childPosition(positions_[depth_], tracedRays_[depth_]++, depth_);
  if (depth_ < maxNesting) {
    positions_[depth_ + 1] = position;
    tracedRays_[depth_ + 1] = 0;
  }
  return position;
}

inline void RayTracingContext::traceRay(
    const RayDesc& ray, std::uint32_t instanceInclusionMask,
    std::uint32_t rayContributionToHitGroupIndex,
    std::uint32_t multiplierForGeometryContributionToHitGroupIndex, std::uint32_t missShaderIndex,
    void* payload, std::uint32_t rayFlags) {
  if (depth_ >= tables_.maxRecursionDepth) {
    reportTooDeep();
    return;
  }
  RTCRayHit rayHit;
  const bool hit = intersect(ray, instanceInclusionMask, detail::occlusionOnly(rayFlags), rayHit);
  finishTrace(ray,
              {instanceInclusionMask, rayContributionToHitGroupIndex,
               multiplierForGeometryContributionToHitGroupIndex, missShaderIndex, rayFlags},
              payload, rayHit, hit);
}

inline void RayTracingContext::finishTrace(const RayDesc& ray, const TraceArguments& arguments,
                                           void* payload, const RTCRayHit& rayHit, bool hit) {
  if (observer_ != nullptr) {
    observe(ray, arguments, payload, hit, rayHit);
  }
  runTracedRayPrograms(arguments, payload, rayHit, hit);
}

inline void RayTracingContext::runTracedRayPrograms(const TraceArguments& arguments, void* payload,
                                                    const RTCRayHit& rayHit, bool hit) {
  const ResolvedRecord* caller = current_;
  ++depth_;
  if (hit && detail::occlusionOnly(arguments.rayFlags)) {
    // No closest-hit program runs.
  } else if (hit) {
    runHit(rayHit, arguments.rayContributionToHitGroupIndex,
           arguments.multiplierForGeometryContributionToHitGroupIndex, payload);
  } else {
    runMiss(arguments.missShaderIndex, payload);
  }
  --depth_;
  current_ = caller;
}

template <class Prepare, class Finish>
void RayTracingContext::traceRaySequence(std::span<const RayDesc> rays,
                                         const TraceArguments& arguments, void* payload,
                                         Prepare&& prepare, Finish&& finish) {
  if (waiter_ == nullptr || depth_ >= tables_.maxRecursionDepth) {
    for (std::size_t k = 0; k < rays.size(); ++k) {
      prepare(k);
      traceRay(rays[k], arguments.instanceInclusionMask, arguments.rayContributionToHitGroupIndex,
               arguments.multiplierForGeometryContributionToHitGroupIndex,
               arguments.missShaderIndex, payload, arguments.rayFlags);
      finish(k);
    }
    return;
  }
  constexpr std::size_t chunk = 16;
  for (std::size_t first = 0; first < rays.size(); first += chunk) {
    const std::size_t count = std::min(chunk, rays.size() - first);
    RTCRayHit results[chunk];
    std::uint32_t positions[chunk];
    // Uninitialised: only the parked ones are written, and read.
    union Parked {
      Parked() {}
      PendingRay rays[chunk];
    } parked;
    std::size_t parkedCount = 0;
    for (std::size_t k = 0; k < count; ++k) {
      positions[k] = nextProgramPosition();
      if (prepareRay(rays[first + k], arguments.instanceInclusionMask, results[k])) {
        parked.rays[parkedCount++] = {&results[k], positions[k],
                                      detail::occlusionOnly(arguments.rayFlags)};
      }
    }
    if (parkedCount > 0) {
      waiter_->awaitAll({parked.rays, parkedCount});
    }
    for (std::size_t k = 0; k < count; ++k) {
      prepare(first + k);
      // Calls nested in ray k's programs are named after ray k, as when it ran alone.
      if (depth_ < maxNesting) {
        positions_[depth_ + 1] = positions[k];
        tracedRays_[depth_ + 1] = 0;
      }
      finishTrace(rays[first + k], arguments, payload, results[k],
                  results[k].hit.geomID != RTC_INVALID_GEOMETRY_ID);
      finish(first + k);
    }
  }
}

inline std::uint64_t RayTracingContext::hitGroupIndex(std::uint32_t instance,
                                                      std::uint32_t geometry,
                                                      std::uint32_t contribution,
                                                      std::uint32_t multiplier) const {
  const PlacedInstance& placed = tables_.scene->instances[instance];
  return contribution + std::uint64_t{multiplier} * geometry + placed.contributionToHitGroupIndex;
}

inline void RayTracingContext::runHit(const RTCRayHit& rayHit, std::uint32_t contribution,
                                      std::uint32_t multiplier, void* payload) {
  const std::uint32_t instanceIndex = rayHit.hit.instID[0];
  const PlacedInstance& instance = tables_.scene->instances[instanceIndex];
  const std::uint64_t index = hitGroupIndex(rayHit, contribution, multiplier);
  if (index >= tables_.hitGroupRecords.size()) {
    reportMissingHitGroup(index);
    return;
  }
  current_ = &tables_.hitGroupRecords[index];
  if (current_->group == nullptr) {
    return;
  }
  const BuiltInTriangleIntersectionAttributes attributes = barycentricsOf(rayHit);
  const HitInfo hit{rayHit.hit.primID, instanceIndex, instance.instanceID, rayHit.ray.tfar};
  current_->group->entry->closestHit(*this, payload, attributes, hit);
}

inline void RayTracingContext::runMiss(std::uint32_t missShaderIndex, void* payload) {
  if (missShaderIndex >= tables_.missRecords.size()) {
    reportMissingMiss(missShaderIndex);
    return;
  }
  current_ = &tables_.missRecords[missShaderIndex];
  if (current_->group != nullptr) {
    current_->group->entry->miss(*this, payload);
  }
}

inline std::span<const std::byte> RayTracingContext::localBufferOf(const ResolvedRecord* record,
                                                                   RegisterType type,
                                                                   std::uint32_t reg) const {
  if (record == nullptr || reg >= DispatchTables::localRegisterSlots) {
    return {};
  }
  const int parameter =
      type == RegisterType::SHADER_RESOURCE   ? tables_.localShaderResourceParameter[reg]
      : type == RegisterType::CONSTANT_BUFFER ? tables_.localConstantBufferParameter[reg]
                                              : -1;
  if (parameter < 0 || static_cast<std::size_t>(parameter) >= record->localBuffers.size()) {
    return {};
  }
  return record->localBuffers[static_cast<std::size_t>(parameter)];
}

inline std::span<const std::byte> RayTracingContext::localBuffer(RegisterType type,
                                                                 std::uint32_t reg) const {
  return localBufferOf(current_, type, reg);
}

inline std::span<const std::byte> RayTracingContext::localBuffer(const HitCall& call,
                                                                 RegisterType type,
                                                                 std::uint32_t reg) const {
  return localBufferOf(call.record, type, reg);
}

}  // namespace softgpu
