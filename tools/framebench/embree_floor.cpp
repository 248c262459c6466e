/*
 * Retraces recorded rays through Embree and reports the time taken and how far the hits agree with
 * the recorded ones. measureFloor rebuilds the scene once, then sends each ordering of the rays
 * through runSet, which packs them, times the repeats, reads the hits and compares them. A RaySet
 * holds only indices into the recorded rays, so rays, classes and hits must share one indexing
 * throughout. Instance and triangle numbers can be compared directly because the scene is rebuilt
 * with the same numbering. Packing and reading stay outside the timed part.
 */
#include "tools/framebench/embree_floor.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "softgpu/api/resource.h"
#include "softgpu/memory/address_space.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/raytracing_context.h"

namespace framebench {
namespace {

constexpr std::uint32_t tileSize = 16;
// The lane count of RTCRay16 and RTCRayHit16, and so the length of the valid mask.
constexpr std::size_t packetSize = 16;

// Turns a GPU address into a host pointer into the resource's memory; the pointer is good only
// while that resource lives.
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
  // Copied one by one because the source stride may exceed the 12 bytes of a position: with stride
  // 32, vertex 2 is read at byte 64 and written to floats 6 to 8.
  for (std::uint32_t v = 0; v < desc.vertexCount; ++v) {
    std::memcpy(positions + 3 * v, vertices + v * desc.vertexBuffer.strideInBytes, 12);
  }
  // 36 indices make 12 triangles and 144 bytes; their order is kept, so Embree's primID is the
  // triangle's place in the index buffer.
  const std::uint32_t triangles = desc.indexCount / 3;
  auto* indices =
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, triangles);
  std::memcpy(indices, bytesAt(desc.indexBuffer), triangles * 12ull);
  rtcCommitGeometry(geometry);
  RTCScene scene = rtcNewScene(device);
  softgpu::configureScene(scene, softgpu::RaytracingAccelerationStructureType::BOTTOM_LEVEL);
  rtcAttachGeometryByID(scene, geometry, 0);
  // The scene holds its own reference, so the geometry lives on until the scene is released.
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  return scene;
}

// Rays whose programs read only whether they hit, and the other triangle of a shared edge.
bool sameHit(const RecordedRay& ray, const ReplayHit& hit, bool hitOnly, HitAgreement& agreement) {
  ++agreement.compared;
  if (ray.hit != hit.hit) {
    ++agreement.differentHits;
    return false;
  }
  // With two misses, or a ray of which only the hit matters, there is no triangle or distance to
  // compare.
  if (!ray.hit || hitOnly || ray.hitOnly) {
    return true;
  }
  // Compared bit by bit, so even a difference in the last place counts.
  const bool sameDistance = std::memcmp(&ray.hitT, &hit.hitT, sizeof(float)) == 0;
  if (ray.instanceIndex != hit.instanceIndex) {
    ++agreement.differentHits;
  } else if (ray.primitiveIndex != hit.primitiveIndex) {
    ++(sameDistance ? agreement.sharedEdgeTies : agreement.differentHits);
  } else if (!sameDistance) {
    ++agreement.differentDistances;
  }
  return true;
}

// Sort keys: pixels of a 16 x 16 tile together, tiles in row order.
std::uint64_t tileKey(const RecordedRay& ray) {
  const std::uint64_t tileY = ray.y / tileSize;
  const std::uint64_t tileX = ray.x / tileSize;
  // The pixel's place in its tile takes 8 bits and tileX the 16 above, so tileX must stay below
  // 65536. Pixel (35, 18) lies in tile (2, 1) at 2 * 16 + 3 = 35, giving the key 0x1000223.
  const std::uint64_t inTile = (ray.y % tileSize) * tileSize + ray.x % tileSize;
  return tileY << 24 | tileX << 8 | inTile;
}

// Sorts the pairs of key and ray index in place and returns the indices alone.
std::vector<std::uint32_t> sortedBy(std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed) {
  // Stable: rays of equal keys (one pixel's, in trace order) keep their order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint32_t> order(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    order[i] = keyed[i].second;
  }
  return order;
}

// The enum's numeric value decides the order of the kinds, and the packet key has only 4 bits for
// it.
std::uint64_t kindRank(RayKind kind) {
  return static_cast<std::uint64_t>(kind);
}

// The ray as the dispatch gives it to Embree; false when the dispatch lets it miss untraced.
bool prepare(const softgpu::RayDesc& ray, RTCRayHit& rayHit) {
  return softgpu::RayTracingContext::prepareRay(ray, ~0u, rayHit);
}

template <class Trace>
ClockReading medianTime(int repeats, PackedRays& packed, Trace trace) {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < repeats; ++i) {
    // Tracing overwrites the rays' distances and hits, so each repeat needs fresh rays; the copy
    // is made before the clock is read.
    packed.reset();
    const ClockReading start = ClockReading::now();
    trace();
    const ClockReading spent = ClockReading::now() - start;
    cpu.push_back(spent.cpu);
    wall.push_back(spent.wall);
  }
  // The two medians are taken separately and may come from different repeats.
  return {median(cpu), median(wall)};
}

KernelRun runSet(RTCScene scene, const RaySet& set, std::span<const RecordedRay> rays,
                 std::span<ReplayHit> hits, int repeats) {
  PackedRays packed(set, rays);
  KernelRun run;
  run.label = set.label;
  // Counts the whole set, including rays that PackedRays leaves out because they miss untraced.
  run.rays = set.rays.size();
  run.time = medianTime(repeats, packed, [&] { packed.trace(scene); });
  // Every repeat starts from the same rays, so the hits of the last one stand for the run.
  packed.readHits(hits);
  run.agreement = compareHits(rays, hits, set);
  return run;
}

}  // namespace

ReplayScene::ReplayScene(const raytracing::SceneAccelerationStructure& scene) {
  const std::size_t count = scene.instances.size();
  // The descriptions are read below as raw bytes, one per instance, so the buffer must hold at
  // least that many.
  if (!scene.instanceDescs ||
      scene.instanceDescs->memory().size() < count * sizeof(softgpu::RaytracingInstanceDesc)) {
    throw std::runtime_error("replay: the frame's instance descriptions are missing");
  }
  topLevel_ = rtcNewScene(softgpu::embreeDevice());
  softgpu::configureScene(topLevel_, softgpu::RaytracingAccelerationStructureType::TOP_LEVEL);
  std::vector<std::pair<const raytracing::MeshAccelerationStructure*, RTCScene>> built;
  for (std::uint32_t i = 0; i < count; ++i) {
    const raytracing::MeshAccelerationStructure* mesh = scene.instances[i].mesh;
    // Instances of one mesh share its bottom level: three instances of two meshes build two
    // scenes. Only newly built ones enter bottomLevels_, so the destructor releases each once.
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
    // Attached under its own index, so that the instID Embree reports can be compared with the
    // recorded instanceIndex.
    rtcAttachGeometryByID(topLevel_, instance, i);
    rtcReleaseGeometry(instance);
  }
  // Embree needs the instanced scenes committed before the scene that refers to them;
  // buildBottomLevel has done so.
  rtcCommitScene(topLevel_);
}

ReplayScene::~ReplayScene() {
  rtcReleaseScene(topLevel_);
  for (RTCScene bottom : bottomLevels_) {
    rtcReleaseScene(bottom);
  }
}

RaySet dispatchOrderSet(std::span<const RecordedRay> rays) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(rays.size());
  for (std::uint32_t i = 0; i < rays.size(); ++i) {
    // The key holds no trace order; rays of one pixel tie, and the stable sort keeps them as
    // recorded.
    keyed[i] = {tileKey(rays[i]), i};
  }
  return {"one at a time", Kernel::SINGLE, sortedBy(keyed)};
}

RaySet coherentPacketSet(std::span<const RecordedRay> rays, std::span<const RayClass> classes) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(rays.size());
  for (std::uint32_t i = 0; i < rays.size(); ++i) {
    // From the top: 4 bits of kind, 4 of nesting (capped at 15), 8 of index, 48 of tile key. An
    // index above 255 would spill into the nesting. Kind 1, nesting 2, index 3 and tile key
    // 0x1000223 give 0x1203000001000223.
    const std::uint64_t key = kindRank(classes[i].kind) << 60 |
                              std::uint64_t{std::min(rays[i].nesting, 15u)} << 56 |
                              std::uint64_t{classes[i].index} << 48 | tileKey(rays[i]);
    keyed[i] = {key, i};
  }
  return {"16-ray packets, coherent", Kernel::INTERSECT_COHERENT, sortedBy(keyed)};
}

std::vector<RaySet> bestKernelSets(std::span<const RecordedRay> rays,
                                   std::span<const RayClass> classes) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> coherent;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> cones;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> second;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> deepest;
  for (std::uint32_t i = 0; i < rays.size(); ++i) {
    const RecordedRay& ray = rays[i];
    const RayClass& rayClass = classes[i];
    // The tests run in this order and each ray lands in exactly one set, so nesting decides before
    // kind: a cone ray at nesting 3 goes to the occlusion set, not to the cones.
    if (ray.nesting >= 3) {
      deepest.push_back({tileKey(ray), i});
    } else if (ray.nesting == 2 || rayClass.kind == RayKind::UNEXPECTED) {
      second.push_back({tileKey(ray), i});
    } else if (rayClass.kind == RayKind::CONE) {
      // Each pixel's cones side by side, in trace order.
      cones.push_back({tileKey(ray), i});
    } else {
      // Camera rays first, then the probes toward each light: by tile, then pixel.
      const std::uint64_t group =
          rayClass.kind == RayKind::PRIMARY ? 0 : std::uint64_t{rayClass.index} + 1;
      // The group sits above the 48-bit tile key, so it outranks the screen position. The 1 added
      // to the index keeps index 0 apart from the camera rays' group 0.
      coherent.push_back({group << 48 | tileKey(ray), i});
    }
  }
  // Always four sets, in a fixed order; one without rays is still returned and traces nothing.
  std::vector<RaySet> sets;
  sets.push_back(
      {"camera rays and probes, coherent 16", Kernel::INTERSECT_COHERENT, sortedBy(coherent)});
  sets.push_back(
      {"first-bounce cones, incoherent 16", Kernel::INTERSECT_INCOHERENT, sortedBy(cones)});
  sets.push_back(
      {"second-bounce rays, incoherent 16", Kernel::INTERSECT_INCOHERENT, sortedBy(second)});
  sets.push_back(
      {"third-bounce rays, occluded 16", Kernel::OCCLUDED_INCOHERENT, sortedBy(deepest)});
  return sets;
}

HitAgreement& HitAgreement::operator+=(const HitAgreement& other) {
  compared += other.compared;
  differentHits += other.differentHits;
  sharedEdgeTies += other.sharedEdgeTies;
  differentDistances += other.differentDistances;
  return *this;
}

HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits) {
  HitAgreement agreement;
  // Stops at the shorter of the two spans.
  for (std::size_t i = 0; i < rays.size() && i < hits.size(); ++i) {
    sameHit(rays[i], hits[i], false, agreement);
  }
  return agreement;
}

HitAgreement compareHits(std::span<const RecordedRay> rays, std::span<const ReplayHit> hits,
                         const RaySet& set) {
  HitAgreement agreement;
  // Occlusion packets give no triangle or distance; those fields of the hit stay zero and must not
  // be compared.
  const bool hitOnly = set.kernel == Kernel::OCCLUDED_INCOHERENT;
  for (const std::uint32_t i : set.rays) {
    sameHit(rays[i], hits[i], hitOnly, agreement);
  }
  return agreement;
}

// Once the constructor is done, only the vector belonging to the set's kernel holds rays.
struct PackedRays::Storage {
  std::vector<RTCRayHit> single;
  std::vector<RTCRayHit16> intersectPackets;
  std::vector<RTCRay16> occludedPackets;
};

namespace {

// Marks the padding lanes of the last packet in rays_.
constexpr std::uint32_t noRay = ~0u;

std::size_t packetCount(std::size_t rays) {
  // Rounds up: 33 rays need (33 + 15) / 16 = 3 packets.
  return (rays + packetSize - 1) / packetSize;
}

}  // namespace

PackedRays::PackedRays(const RaySet& set, std::span<const RecordedRay> rays)
    : kernel_(set.kernel), pristine_(new Storage), working_(new Storage) {
  // Rays the dispatch lets miss untraced stay out; their lanes are invalid.
  for (const std::uint32_t i : set.rays) {
    RTCRayHit rayHit;
    if (prepare(rays[i].ray, rayHit)) {
      rays_.push_back(i);
      pristine_->single.push_back(rayHit);
    }
  }
  if (kernel_ == Kernel::SINGLE) {
    return;
  }
  const std::size_t packets = packetCount(rays_.size());
  // Padded to whole packets, so that slot k is lane k % 16 of packet k / 16. 20 rays fill 2
  // packets, with the last 12 of the 32 slots set to noRay.
  rays_.resize(packets * packetSize, noRay);
  if (kernel_ == Kernel::OCCLUDED_INCOHERENT) {
    pristine_->occludedPackets.resize(packets);
  } else {
    pristine_->intersectPackets.resize(packets);
  }
  // The single rays served as a staging area; ray 20 moves to lane 4 of packet 1.
  for (std::size_t k = 0; k < pristine_->single.size(); ++k) {
    const RTCRay& ray = pristine_->single[k].ray;
    if (kernel_ == Kernel::OCCLUDED_INCOHERENT) {
      softgpu::packLane(pristine_->occludedPackets[k / packetSize], k % packetSize, ray);
    } else {
      RTCRayHit16& packet = pristine_->intersectPackets[k / packetSize];
      softgpu::packLane(packet.ray, k % packetSize, ray);
      // Embree writes the hit fields only on a hit, so readHits recognises a miss by this value
      // still being there.
      packet.hit.geomID[k % packetSize] = RTC_INVALID_GEOMETRY_ID;
      packet.hit.instID[0][k % packetSize] = RTC_INVALID_GEOMETRY_ID;
    }
  }
  // Emptied so that reset does not copy rays the packet kernels never read.
  pristine_->single.clear();
}

// Storage is complete only in this source file, so the deletes have to stand here; the class
// cannot be copied, so each is deleted once.
PackedRays::~PackedRays() {
  delete pristine_;
  delete working_;
}

// working_ starts out empty, so this must run before the first trace as well as between repeats.
void PackedRays::reset() {
  *working_ = *pristine_;
}

void PackedRays::trace(RTCScene scene) {
  const Kernel kernel = kernel_;
  Storage& work = *working_;
  const std::span<const std::uint32_t> lanes = rays_;
  if (kernel == Kernel::SINGLE) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, work.single.size(), 256),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        // Built inside the body, so that it exists on whichever worker thread runs
                        // this range.
                        const softgpu::EmbreeFloatMode floatMode;
                        RTCIntersectContext context;
                        rtcInitIntersectContext(&context);
                        for (std::size_t k = range.begin(); k < range.end(); ++k) {
                          rtcIntersect1(scene, &context, &work.single[k]);
                        }
                      });
    return;
  }
  const std::size_t packets = lanes.size() / packetSize;
  // A grain of 16 packets is 256 rays, the same as for single rays.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, packets, 16),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      const softgpu::EmbreeFloatMode floatMode;
                      RTCIntersectContext context;
                      rtcInitIntersectContext(&context);
                      context.flags = kernel == Kernel::INTERSECT_COHERENT
                                          ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT
                                          : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
                      // Embree requires this mask to be aligned to 64 bytes for 16-wide packets,
                      // with -1 for an active lane and 0 for one to skip.
                      alignas(64) int valid[packetSize];
                      for (std::size_t p = range.begin(); p < range.end(); ++p) {
                        for (std::size_t lane = 0; lane < packetSize; ++lane) {
                          valid[lane] = lanes[p * packetSize + lane] == noRay ? 0 : -1;
                        }
                        if (kernel == Kernel::OCCLUDED_INCOHERENT) {
                          rtcOccluded16(valid, scene, &context, &work.occludedPackets[p]);
                        } else {
                          rtcIntersect16(valid, scene, &context, &work.intersectPackets[p]);
                        }
                      }
                    });
}

// Rays left out while packing have no slot here, so their entries keep what the caller put in;
// they must start as misses.
void PackedRays::readHits(std::span<ReplayHit> hits) const {
  const Storage& work = *working_;
  for (std::size_t k = 0; k < rays_.size(); ++k) {
    const std::uint32_t i = rays_[k];
    if (i == noRay) {
      continue;
    }
    ReplayHit& hit = hits[i];
    // The buffer may still hold an earlier run's hit, which a miss would otherwise leave standing.
    hit = {};
    if (kernel_ == Kernel::SINGLE) {
      const RTCRayHit& rayHit = work.single[k];
      if (rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
        // On a hit Embree has shortened tfar to the hit distance.
        hit = {true, rayHit.hit.instID[0], rayHit.hit.primID, rayHit.ray.tfar};
      }
    } else if (kernel_ == Kernel::OCCLUDED_INCOHERENT) {
      // Embree marks an occluded ray by setting its tfar to minus infinity.
      hit.hit = work.occludedPackets[k / packetSize].tfar[k % packetSize] < 0.0f;
    } else {
      const RTCRayHit16& packet = work.intersectPackets[k / packetSize];
      const std::size_t lane = k % packetSize;
      if (packet.hit.geomID[lane] != RTC_INVALID_GEOMETRY_ID) {
        hit = {true, packet.hit.instID[0][lane], packet.hit.primID[lane], packet.ray.tfar[lane]};
      }
    }
  }
}

// The classes are traced one after another, so their wall times add up as the CPU times do;
// without classes both are 0.
ClockReading FloorResult::best() const {
  ClockReading sum{0.0, 0.0};
  for (const KernelRun& run : bestClasses) {
    sum.cpu += run.time.cpu;
    sum.wall += run.time.wall;
  }
  return sum;
}

HitAgreement FloorResult::bestAgreement() const {
  HitAgreement sum;
  for (const KernelRun& run : bestClasses) {
    sum += run.agreement;
  }
  return sum;
}

FloorResult measureFloor(const raytracing::SceneAccelerationStructure& scene,
                         std::span<const RecordedRay> rays, std::span<const RayClass> classes,
                         int repeats) {
  const ReplayScene replay(scene);
  // Shared by all the runs and starting as misses; each run compares its hits before the next
  // overwrites them.
  std::vector<ReplayHit> hits(rays.size());
  FloorResult result;
  result.oneByOne = runSet(replay.scene(), dispatchOrderSet(rays), rays, hits, repeats);
  result.coherentPackets =
      runSet(replay.scene(), coherentPacketSet(rays, classes), rays, hits, repeats);
  for (const RaySet& set : bestKernelSets(rays, classes)) {
    result.bestClasses.push_back(runSet(replay.scene(), set, rays, hits, repeats));
  }
  return result;
}

}  // namespace framebench
