#include "softgpu/raytracing/raytracing_context.h"

#include <cmath>
#include <cstring>
#include <string>

#include "softgpu/half.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/ray_observer.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/state_object.h"
#include "softgpu/root_signature.h"
#include "softgpu/validation.h"

namespace softgpu {
namespace {

void reportOnce(const DispatchTables& tables, const std::string& problem) {
  if (!tables.reported.exchange(true)) {
    reportValidationError("DispatchRays", "shader tables", problem);
  }
}

// Embree's kernels assert on such rays; on hardware they simply miss.
bool traceable(const RayDesc& ray) {
  const float* d = ray.direction;
  const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float* o = ray.origin;
  return std::isfinite(lengthSquared) && lengthSquared > 0.0f && std::isfinite(o[0]) &&
         std::isfinite(o[1]) && std::isfinite(o[2]) && ray.tMin >= 0.0f && ray.tMin <= ray.tMax;
}

}  // namespace

RayTracingContext::RayTracingContext(const DispatchTables& tables, RayWaiter* waiter)
    : tables_(tables), waiter_(waiter), observer_(rayObserver()) {}

void RayTracingContext::writeOutput(std::uint32_t reg, std::uint32_t x, std::uint32_t y,
                                    core::Float4 value) {
  if (reg >= DispatchTables::outputSlots) {
    return;
  }
  const OutputImage& image = tables_.outputs[reg];
  if (image.texels == nullptr || x >= image.width || y >= image.height) {
    return;
  }
  std::byte* row = image.texels + std::size_t{y} * image.rowPitch;
  const float values[4] = {value.x, value.y, value.z, value.w};
  if (image.format == Format::R16G16B16A16_FLOAT) {
    std::uint16_t halves[4];
    floatsToHalves(values, halves);
    std::memcpy(row + x * 8u, halves, sizeof halves);
  } else {
    std::memcpy(row + x * 16u, values, sizeof values);
  }
}

bool RayTracingContext::intersect(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                                  RTCRayHit& rayHit) {
  if (!traceable(ray)) {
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
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  if (waiter_ != nullptr) {
    waiter_->await(rayHit, nextProgramPosition());
  } else {
    traceSingleRay(tables_.scene->scene(), rayHit);
  }
  return rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

std::uint32_t RayTracingContext::nextProgramPosition() {
  // FNV-1a step over (caller's position, index of this call among the caller's calls).
  const std::uint32_t position =
      (positions_[depth_] ^ tracedRays_[depth_]++) * 16777619u + (depth_ + 1u);
  if (depth_ < maxNesting) {
    positions_[depth_ + 1] = position;
    tracedRays_[depth_ + 1] = 0;
  }
  return position;
}

void RayTracingContext::traceRay(const RayDesc& ray, std::uint32_t instanceInclusionMask,
                                 std::uint32_t rayContributionToHitGroupIndex,
                                 std::uint32_t multiplierForGeometryContributionToHitGroupIndex,
                                 std::uint32_t missShaderIndex, void* payload) {
  if (depth_ >= tables_.maxRecursionDepth) {
    reportOnce(tables_, "TraceRay nested deeper than the pipeline's recursion limit of " +
                            std::to_string(tables_.maxRecursionDepth));
    return;
  }
  RTCRayHit rayHit;
  const ResolvedRecord* caller = current_;
  const bool hit = intersect(ray, instanceInclusionMask, rayHit);
  if (observer_ != nullptr) {
    observe(ray, instanceInclusionMask, payload, hit, rayHit);
  }
  ++depth_;
  if (hit) {
    runHit(rayHit, rayContributionToHitGroupIndex, multiplierForGeometryContributionToHitGroupIndex,
           payload);
  } else {
    runMiss(missShaderIndex, payload);
  }
  --depth_;
  current_ = caller;
}

void RayTracingContext::observe(const RayDesc& ray, std::uint32_t mask, const void* payload,
                                bool hit, const RTCRayHit& rayHit) const {
  ObservedRay observed;
  observed.x = pixelX_;
  observed.y = pixelY_;
  observed.nesting = depth_;
  observed.ray = ray;
  observed.instanceInclusionMask = mask;
  observed.payload = payload;
  observed.hit = hit;
  if (hit) {
    observed.instanceIndex = rayHit.hit.instID[0];
    observed.primitiveIndex = rayHit.hit.primID;
    observed.hitT = rayHit.ray.tfar;
  }
  observer_->observe(observed);
}

void RayTracingContext::runHit(const RTCRayHit& rayHit, std::uint32_t contribution,
                               std::uint32_t multiplier, void* payload) {
  const std::uint32_t instanceIndex = rayHit.hit.instID[0];
  const PlacedInstance& instance = tables_.scene->instances[instanceIndex];
  const std::uint64_t index = contribution + std::uint64_t{multiplier} * rayHit.hit.geomID +
                              instance.contributionToHitGroupIndex;
  if (index >= tables_.hitGroupRecords.size()) {
    reportOnce(tables_,
               "hit-group record " + std::to_string(index) + " lies outside the hit-group table");
    return;
  }
  current_ = &tables_.hitGroupRecords[index];
  if (current_->group == nullptr) {
    return;
  }
  const BuiltInTriangleIntersectionAttributes attributes{{rayHit.hit.u, rayHit.hit.v}};
  const HitInfo hit{rayHit.hit.primID, instanceIndex, instance.instanceID, rayHit.ray.tfar};
  current_->group->entry->closestHit(*this, payload, attributes, hit);
}

void RayTracingContext::runMiss(std::uint32_t missShaderIndex, void* payload) {
  if (missShaderIndex >= tables_.missRecords.size()) {
    reportOnce(tables_,
               "miss record " + std::to_string(missShaderIndex) + " lies outside the miss table");
    return;
  }
  current_ = &tables_.missRecords[missShaderIndex];
  if (current_->group != nullptr) {
    current_->group->entry->miss(*this, payload);
  }
}

std::span<const std::byte> RayTracingContext::localBuffer(RegisterType type,
                                                          std::uint32_t reg) const {
  if (current_ == nullptr || reg >= DispatchTables::localRegisterSlots) {
    return {};
  }
  const int parameter =
      type == RegisterType::SHADER_RESOURCE   ? tables_.localShaderResourceParameter[reg]
      : type == RegisterType::CONSTANT_BUFFER ? tables_.localConstantBufferParameter[reg]
                                              : -1;
  if (parameter < 0 || static_cast<std::size_t>(parameter) >= current_->localBuffers.size()) {
    return {};
  }
  return current_->localBuffers[static_cast<std::size_t>(parameter)];
}

void RayTracingContext::runRayGeneration(std::uint32_t x, std::uint32_t y) {
  pixelX_ = x;
  pixelY_ = y;
  positions_[0] = 2166136261u;
  tracedRays_[0] = 0;
  current_ = &tables_.rayGeneration;
  if (current_->group != nullptr) {
    current_->group->entry->rayGeneration(*this, x, y);
  }
}

}  // namespace softgpu
