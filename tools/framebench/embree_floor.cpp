#include "tools/framebench/embree_floor.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "softgpu/memory/address_space.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/api/resource.h"

namespace framebench {
namespace {

constexpr std::uint32_t tileSize = 16;
constexpr std::size_t packetSize = 16;

const std::byte* bytesAt(softgpu::GpuVirtualAddress address) {
  const softgpu::ResolvedAddress resolved = softgpu::resolveAddress(address);
  if (resolved.resource == nullptr) {
    throw std::runtime_error("replay: a mesh buffer is no longer alive");
  }
  return resolved.resource->memory().data() + resolved.offset;
}

// The mesh's triangles as the device builds them: float3 positions read with the vertex
// stride, 32-bit indices.
RTCScene buildBottomLevel(const softgpu::RaytracingGeometryTrianglesDesc& desc) {
  const RTCDevice device = softgpu::embreeDevice();
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const std::byte* vertices = bytesAt(desc.vertexBuffer.startAddress);
  auto* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
      geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, desc.vertexCount));
  for (std::uint32_t v = 0; v < desc.vertexCount; ++v) {
    std::memcpy(positions + 3 * v, vertices + v * desc.vertexBuffer.strideInBytes, 12);
  }
  const std::uint32_t triangles = desc.indexCount / 3;
  auto* indices =
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, triangles);
  std::memcpy(indices, bytesAt(desc.indexBuffer), triangles * 12ull);
  rtcCommitGeometry(geometry);
  RTCScene scene = rtcNewScene(device);
  softgpu::configureScene(scene, softgpu::RaytracingAccelerationStructureType::BOTTOM_LEVEL);
  rtcAttachGeometryByID(scene, geometry, 0);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  return scene;
}

// Embree's kernels assert on rays without a direction or origin; the dispatch lets them miss.
bool traceable(const softgpu::RayDesc& ray) {
  const float* d = ray.direction;
  const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float* o = ray.origin;
  return std::isfinite(lengthSquared) && lengthSquared > 0.0f && std::isfinite(o[0]) &&
         std::isfinite(o[1]) && std::isfinite(o[2]) && ray.tMin >= 0.0f && ray.tMin <= ray.tMax;
}

void traceOne(RTCScene scene, const softgpu::RayDesc& ray, ReplayHit& result) {
  result = {};
  if (!traceable(ray)) {
    return;
  }
  RTCRayHit rayHit{};
  rayHit.ray.org_x = ray.origin[0];
  rayHit.ray.org_y = ray.origin[1];
  rayHit.ray.org_z = ray.origin[2];
  rayHit.ray.dir_x = ray.direction[0];
  rayHit.ray.dir_y = ray.direction[1];
  rayHit.ray.dir_z = ray.direction[2];
  rayHit.ray.tnear = ray.tMin;
  rayHit.ray.tfar = ray.tMax;
  rayHit.ray.mask = ~0u;
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  rtcIntersect1(scene, &context, &rayHit);
  if (rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
    result = {true, rayHit.hit.instID[0], rayHit.hit.primID, rayHit.ray.tfar};
  }
}

void tracePacket(RTCScene scene, std::span<const RecordedRay> rays,
                 std::span<const std::uint32_t> members, std::span<ReplayHit> hits) {
  alignas(64) RTCRayHit16 packet{};
  alignas(64) int valid[packetSize] = {};
  for (std::size_t lane = 0; lane < members.size(); ++lane) {
    const softgpu::RayDesc& ray = rays[members[lane]].ray;
    hits[members[lane]] = {};
    valid[lane] = traceable(ray) ? -1 : 0;
    packet.ray.org_x[lane] = ray.origin[0];
    packet.ray.org_y[lane] = ray.origin[1];
    packet.ray.org_z[lane] = ray.origin[2];
    packet.ray.dir_x[lane] = ray.direction[0];
    packet.ray.dir_y[lane] = ray.direction[1];
    packet.ray.dir_z[lane] = ray.direction[2];
    packet.ray.tnear[lane] = ray.tMin;
    packet.ray.tfar[lane] = ray.tMax;
    packet.ray.mask[lane] = ~0u;
    packet.hit.geomID[lane] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.instID[0][lane] = RTC_INVALID_GEOMETRY_ID;
  }
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  rtcIntersect16(valid, scene, &context, &packet);
  for (std::size_t lane = 0; lane < members.size(); ++lane) {
    if (valid[lane] != 0 && packet.hit.geomID[lane] != RTC_INVALID_GEOMETRY_ID) {
      hits[members[lane]] = {true, packet.hit.instID[0][lane], packet.hit.primID[lane],
                             packet.ray.tfar[lane]};
    }
  }
}

std::uint64_t kindRank(RayKind kind) {
  return static_cast<std::uint64_t>(kind);
}

template <class Trace>
ClockReading medianTime(int repeats, Trace trace) {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < repeats; ++i) {
    const ClockReading start = ClockReading::now();
    trace();
    const ClockReading spent = ClockReading::now() - start;
    cpu.push_back(spent.cpu);
    wall.push_back(spent.wall);
  }
  return {median(cpu), median(wall)};
}

}  // namespace

ReplayScene::ReplayScene(const raytracing::SceneAccelerationStructure& scene) {
  const std::size_t count = scene.instances.size();
  if (!scene.instanceDescs ||
      scene.instanceDescs->memory().size() < count * sizeof(softgpu::RaytracingInstanceDesc)) {
    throw std::runtime_error("replay: the frame's instance descriptions are missing");
  }
  topLevel_ = rtcNewScene(softgpu::embreeDevice());
  softgpu::configureScene(topLevel_, softgpu::RaytracingAccelerationStructureType::TOP_LEVEL);
  std::vector<std::pair<const raytracing::MeshAccelerationStructure*, RTCScene>> built;
  for (std::uint32_t i = 0; i < count; ++i) {
    const raytracing::MeshAccelerationStructure* mesh = scene.instances[i].mesh;
    const auto found = std::find_if(built.begin(), built.end(),
                                    [mesh](const auto& entry) { return entry.first == mesh; });
    RTCScene bottom = found != built.end() ? found->second : nullptr;
    if (bottom == nullptr) {
      bottom = buildBottomLevel(mesh->geometry.triangles);
      built.emplace_back(mesh, bottom);
      bottomLevels_.push_back(bottom);
    }
    softgpu::RaytracingInstanceDesc desc;
    std::memcpy(&desc, scene.instanceDescs->memory().data() + i * sizeof desc, sizeof desc);
    RTCGeometry instance = rtcNewGeometry(softgpu::embreeDevice(), RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(instance, bottom);
    rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, &desc.transform[0][0]);
    rtcCommitGeometry(instance);
    rtcAttachGeometryByID(topLevel_, instance, i);
    rtcReleaseGeometry(instance);
  }
  rtcCommitScene(topLevel_);
}

ReplayScene::~ReplayScene() {
  rtcReleaseScene(topLevel_);
  for (RTCScene bottom : bottomLevels_) {
    rtcReleaseScene(bottom);
  }
}

DispatchOrder dispatchOrder(std::span<const RecordedRay> rays, std::uint32_t width,
                            std::uint32_t height) {
  // Where each pixel's rays start in the pixel-grouped list.
  std::vector<std::size_t> pixelStart(std::size_t{width} * height + 1, rays.size());
  for (std::size_t i = rays.size(); i-- > 0;) {
    pixelStart[std::size_t{rays[i].y} * width + rays[i].x] = i;
  }
  for (std::size_t p = pixelStart.size() - 1; p-- > 0;) {
    pixelStart[p] = std::min(pixelStart[p], pixelStart[p + 1]);
  }
  DispatchOrder order;
  order.rays.reserve(rays.size());
  for (std::uint32_t tileY = 0; tileY < height; tileY += tileSize) {
    for (std::uint32_t tileX = 0; tileX < width; tileX += tileSize) {
      order.tileStarts.push_back(order.rays.size());
      for (std::uint32_t y = tileY; y < std::min(height, tileY + tileSize); ++y) {
        for (std::uint32_t x = tileX; x < std::min(width, tileX + tileSize); ++x) {
          const std::size_t pixel = std::size_t{y} * width + x;
          for (std::size_t i = pixelStart[pixel]; i < pixelStart[pixel + 1]; ++i) {
            order.rays.push_back(static_cast<std::uint32_t>(i));
          }
        }
      }
    }
  }
  order.tileStarts.push_back(order.rays.size());
  return order;
}

std::vector<std::uint32_t> coherentOrder(std::span<const RecordedRay> rays,
                                         std::span<const RayClass> classes) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(rays.size());
  for (std::uint32_t i = 0; i < rays.size(); ++i) {
    const RecordedRay& ray = rays[i];
    const std::uint64_t tileY = ray.y / tileSize;
    const std::uint64_t tileX = ray.x / tileSize;
    const std::uint64_t inTile = (ray.y % tileSize) * tileSize + ray.x % tileSize;
    const std::uint64_t key =
        kindRank(classes[i].kind) << 60 | std::uint64_t{std::min(ray.nesting, 15u)} << 56 |
        std::uint64_t{classes[i].index} << 48 | tileY << 32 | tileX << 16 | inTile;
    keyed[i] = {key, i};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::uint32_t> order(rays.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    order[i] = keyed[i].second;
  }
  return order;
}

void traceOneByOne(RTCScene scene, std::span<const RecordedRay> rays, const DispatchOrder& order,
                   std::span<ReplayHit> hits) {
  const std::size_t tiles = order.tileStarts.size() - 1;
  tbb::parallel_for(std::size_t{0}, tiles, [&](std::size_t tile) {
    for (std::size_t k = order.tileStarts[tile]; k < order.tileStarts[tile + 1]; ++k) {
      const std::uint32_t i = order.rays[k];
      traceOne(scene, rays[i].ray, hits[i]);
    }
  });
}

void traceCoherentPackets(RTCScene scene, std::span<const RecordedRay> rays,
                          std::span<const std::uint32_t> order, std::span<ReplayHit> hits) {
  const std::size_t packets = (order.size() + packetSize - 1) / packetSize;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, packets, 32),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t p = range.begin(); p < range.end(); ++p) {
                        const std::size_t first = p * packetSize;
                        const std::size_t count = std::min(packetSize, order.size() - first);
                        tracePacket(scene, rays, order.subspan(first, count), hits);
                      }
                    });
}

HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits) {
  HitAgreement agreement;
  for (std::size_t i = 0; i < rays.size() && i < hits.size(); ++i) {
    const RecordedRay& ray = rays[i];
    const ReplayHit& hit = hits[i];
    ++agreement.compared;
    if (ray.hit != hit.hit) {
      ++agreement.differentHits;
      continue;
    }
    if (!ray.hit) {
      continue;
    }
    const bool sameDistance = std::memcmp(&ray.hitT, &hit.hitT, sizeof(float)) == 0;
    if (ray.instanceIndex != hit.instanceIndex) {
      ++agreement.differentHits;
    } else if (ray.primitiveIndex != hit.primitiveIndex) {
      ++(sameDistance ? agreement.sharedEdgeTies : agreement.differentHits);
    } else if (!sameDistance) {
      ++agreement.differentDistances;
    }
  }
  return agreement;
}

FloorResult measureFloor(const raytracing::SceneAccelerationStructure& scene,
                         std::span<const RecordedRay> rays, std::span<const RayClass> classes,
                         std::uint32_t width, std::uint32_t height, int repeats) {
  const ReplayScene replay(scene);
  const DispatchOrder inDispatchOrder = dispatchOrder(rays, width, height);
  const std::vector<std::uint32_t> inCoherentOrder = coherentOrder(rays, classes);
  std::vector<ReplayHit> hits(rays.size());
  FloorResult result;
  result.oneByOne =
      medianTime(repeats, [&] { traceOneByOne(replay.scene(), rays, inDispatchOrder, hits); });
  result.oneByOneAgreement = compareHits(rays, hits);
  result.packets = medianTime(
      repeats, [&] { traceCoherentPackets(replay.scene(), rays, inCoherentOrder, hits); });
  result.packetAgreement = compareHits(rays, hits);
  return result;
}

}  // namespace framebench
