/*
 * Builds ray tracing structures as Embree scenes and keeps them in a process-wide map under their
 * destination address; the destination buffer is checked for size and state, but the scene itself
 * lives in Embree's memory. buildAccelerationStructure checks the buffers against prebuildInfo,
 * builds a bottom level from triangle geometries or a top level from instance descriptions, and
 * then registers the result. Instances find their bottom levels through the same map, so those
 * must be built first. Invalid input is reported and yields null, which removes whatever was
 * registered at that address.
 */
#include "softgpu/raytracing/acceleration_structure.h"

#include <tbb/task_arena.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "softgpu/api/resource.h"
#include "softgpu/memory/address_space.h"
#include "softgpu/raytracing/embree_errors.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// Nominal sizes: prebuildInfo reports them and checkBuffers holds the buffers to them, but no data
// is laid out by them here.
constexpr std::uint64_t headerBytes = 256;
constexpr std::uint64_t resultBytesPerTriangle = 64;
constexpr std::uint64_t scratchBytesPerTriangle = 32;
constexpr std::uint64_t resultBytesPerInstance = 128;

std::string hexAddress(GpuVirtualAddress address) {
  // Ample room: "0x", at most 16 digits and the terminator take 19 characters.
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

// The mutex guards the map, not the structures. Shared ownership lets a caller go on using a
// structure after its entry has been replaced or erased.
struct Registry {
  std::mutex mutex;
  std::map<GpuVirtualAddress, std::shared_ptr<const AccelerationStructure>> structures;
};

Registry& registry() {
  // Created on first use; the language makes that initialisation thread-safe.
  static Registry instance;
  return instance;
}

// The bytes [address, address + size) of one live buffer; null after a report otherwise.
const std::byte* readableRange(GpuVirtualAddress address, std::uint64_t size, const char* what) {
  const ResolvedAddress resolved = resolveAddress(address);
  if (resolved.resource == nullptr) {
    reportValidationError("BuildRaytracingAccelerationStructure", what,
                          "address " + hexAddress(address) + " resolves to no live buffer");
    return nullptr;
  }
  const auto memory = resolved.resource->memory();
  // Comparing the remaining bytes avoids computing offset + size, which could wrap for a huge
  // size. It relies on the offset lying within the buffer.
  if (memory.size() - resolved.offset < size) {
    reportValidationError(
        "BuildRaytracingAccelerationStructure", resolved.resource->name(),
        std::string(what) + " reads " + std::to_string(size) + " bytes past the end of the buffer");
    return nullptr;
  }
  return memory.data() + resolved.offset;
}

std::uint64_t triangleCount(const BuildRaytracingAccelerationStructureInputs& inputs) {
  std::uint64_t triangles = 0;
  for (std::uint32_t i = 0; i < inputs.numDescs && inputs.geometryDescs != nullptr; ++i) {
    // Leftover indices are dropped, as in makeTriangles: 8 indices count as 2 triangles. Without
    // geometry descriptions the count is zero.
    triangles += inputs.geometryDescs[i].triangles.indexCount / 3;
  }
  return triangles;
}

// Releases an Embree geometry unless it is handed on.
class EmbreeGeometry {
 public:
  explicit EmbreeGeometry(RTCGeometry geometry) : geometry_(geometry) {}
  // Two owners would release the same reference twice, so copying is ruled out.
  EmbreeGeometry(const EmbreeGeometry&) = delete;
  EmbreeGeometry& operator=(const EmbreeGeometry&) = delete;
  ~EmbreeGeometry() {
    if (geometry_ != nullptr) {
      rtcReleaseGeometry(geometry_);
    }
  }
  RTCGeometry get() const { return geometry_; }
  // Leaves null behind, so the destructor does nothing and the caller now holds the reference.
  RTCGeometry release() { return std::exchange(geometry_, nullptr); }

 private:
  RTCGeometry geometry_;
};

// One Embree triangle geometry from indexed triangles, their corners in `triangleGeometry`; null
// after a report.
RTCGeometry makeTriangles(const RaytracingGeometryTrianglesDesc& desc,
                          TriangleGeometry& triangleGeometry) {
  const char* call = "BuildRaytracingAccelerationStructure";
  // Each position is copied as 12 raw bytes and each index as 4, so no other format can be read,
  // and a smaller stride would make vertices overlap.
  if (desc.indexFormat != Format::R32_UINT || desc.vertexFormat != Format::R32G32B32_FLOAT ||
      desc.vertexBuffer.strideInBytes < 12) {
    reportValidationError(call, "geometry",
                          "needs R32_UINT indices and R32G32B32_FLOAT positions with a stride "
                          "of at least 12 bytes");
    return nullptr;
  }
  const std::uint32_t triangles = desc.indexCount / 3;
  const std::uint64_t stride = desc.vertexBuffer.strideInBytes;
  const std::byte* indices = readableRange(desc.indexBuffer, triangles * 12ull, "index buffer");
  // The last vertex needs only its 12 bytes, not a full stride: 3 vertices at stride 32 take 2 *
  // 32 + 12 = 76 bytes. Zero vertices are handled apart because the count less one would wrap.
  const std::byte* vertices = readableRange(
      desc.vertexBuffer.startAddress,
      desc.vertexCount == 0 ? 0 : (desc.vertexCount - 1) * stride + 12, "vertex buffer");
  if (indices == nullptr || vertices == nullptr) {
    return nullptr;
  }
  // Owned from here on, so the early return for a bad index releases it.
  EmbreeGeometry geometry(rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE));
  checkEmbreeResult(embreeDevice(), geometry.get(), "a triangle geometry");
  // Embree allocates this buffer and the index buffer itself. The positions are packed to 12 bytes
  // in it, so the geometry does not depend on the application's buffers after the build.
  auto* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
      geometry.get(), RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, desc.vertexCount));
  checkEmbreeResult(embreeDevice(), positions, "a vertex buffer");
  for (std::uint32_t v = 0; v < desc.vertexCount; ++v) {
    std::memcpy(positions + 3 * v, vertices + v * stride, 12);
  }
  auto* triangleIndices = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
      geometry.get(), RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, triangles));
  checkEmbreeResult(embreeDevice(), triangleIndices, "an index buffer");
  std::memcpy(triangleIndices, indices, triangles * 12ull);
  // The copied indices are checked, so the values tested are the ones Embree will use. This has to
  // precede the commit and the corner copy below, which both follow the indices into the
  // positions.
  for (std::uint32_t i = 0; i < triangles * 3; ++i) {
    if (triangleIndices[i] >= desc.vertexCount) {
      reportValidationError(call, "index buffer",
                            "index " + std::to_string(triangleIndices[i]) + " names no vertex of " +
                                std::to_string(desc.vertexCount));
      return nullptr;
    }
  }
  rtcCommitGeometry(geometry.get());
  checkEmbreeResult(embreeDevice(), "a triangle geometry");
  // Nine floats per triangle with the indices already resolved: corner c of triangle t starts at
  // float (3 * t + c) * 3, so corner 1 of triangle 2 starts at 21.
  triangleGeometry.corners.resize(triangles * 9ull);
  for (std::uint32_t i = 0; i < triangles * 3; ++i) {
    std::memcpy(&triangleGeometry.corners[i * 3ull], positions + 3ull * triangleIndices[i], 12);
  }
  // The caller receives the reference and must release it after attaching.
  return geometry.release();
}

std::shared_ptr<AccelerationStructure> buildBottomLevel(
    const std::vector<RaytracingGeometryDesc>& geometries) {
  RTCScene scene = rtcNewScene(embreeDevice());
  checkEmbreeResult(embreeDevice(), scene, "a bottom-level scene");
  configureScene(scene, RaytracingAccelerationStructureType::BOTTOM_LEVEL);
  // The structure owns the scene from here, so returning null below also releases the scene.
  auto structure = std::make_shared<AccelerationStructure>(
      RaytracingAccelerationStructureType::BOTTOM_LEVEL, scene);
  // The Embree geometry ID equals the index in both `geometries` and structure->geometries, so a
  // hit's ID leads straight to its corners.
  for (std::uint32_t id = 0; id < geometries.size(); ++id) {
    RTCGeometry geometry =
        makeTriangles(geometries[id].triangles, structure->geometries.emplace_back());
    if (geometry == nullptr) {
      return nullptr;
    }
    rtcAttachGeometryByID(scene, geometry, id);
    // The scene keeps its own reference from the attach; this drops the local one, leaving the
    // scene as the owner.
    rtcReleaseGeometry(geometry);
  }
  rtcCommitScene(scene);
  checkEmbreeResult(embreeDevice(), "a bottom-level acceleration structure");
  return structure;
}

// One Embree instance of a bottom-level structure; false after a report.
bool placeInstance(AccelerationStructure& topLevel, const RaytracingInstanceDesc& desc,
                   std::uint32_t id) {
  if ((desc.flags & ~RAYTRACING_INSTANCE_FLAGS_DEFINED) != 0) {
    reportValidationError(
        "BuildRaytracingAccelerationStructure", "instance " + std::to_string(id),
        "flags " + hexAddress(desc.flags) + " hold bits no instance flag defines");
    return false;
  }
  // Takes the registry lock for the lookup, so no caller may hold it while placing instances. The
  // returned share keeps the bottom level alive during the set-up.
  auto bottom = findAccelerationStructure(desc.accelerationStructure);
  if (bottom == nullptr || bottom->type() != RaytracingAccelerationStructureType::BOTTOM_LEVEL) {
    reportValidationError("BuildRaytracingAccelerationStructure", "instance " + std::to_string(id),
                          "address " + hexAddress(desc.accelerationStructure) +
                              " holds no live bottom-level structure");
    return false;
  }
  RTCGeometry instance = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_INSTANCE);
  checkEmbreeResult(embreeDevice(), instance, "an instance");
  rtcSetGeometryInstancedScene(instance, bottom->scene());
  rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, &desc.transform[0][0]);
  // A ray meets the instance only when its inclusion mask shares a bit with this mask.
  rtcSetGeometryMask(instance, desc.instanceMask);
  // The scene, transform and mask set above take effect for the top level only once the instance
  // is committed.
  rtcCommitGeometry(instance);
  // buildTopLevel counts `id` up from zero and stops at the first failure, so the ID is also the
  // index in topLevel.instances and topLevel.bottomLevels.
  rtcAttachGeometryByID(topLevel.scene(), instance, id);
  rtcReleaseGeometry(instance);
  // The geometry pointer borrows from the bottom level and stays valid because bottomLevels below
  // holds a share of it. If a new structure is later built at the same address, this top level
  // keeps the old one until it is rebuilt itself.
  PlacedInstance placed{desc.instanceID,
                        desc.instanceContributionToHitGroupIndex,
                        {},
                        bottom->geometries.data(),
                        static_cast<std::uint32_t>(bottom->geometries.size())};
  std::memcpy(placed.transform, desc.transform, sizeof placed.transform);
  topLevel.instances.push_back(placed);
  topLevel.bottomLevels.push_back(std::move(bottom));
  return true;
}

std::shared_ptr<AccelerationStructure> buildTopLevel(
    const BuildRaytracingAccelerationStructureInputs& inputs) {
  const auto* bytes =
      readableRange(inputs.instanceDescs, inputs.numDescs * sizeof(RaytracingInstanceDesc),
                    "instance descriptions");
  if (bytes == nullptr) {
    return nullptr;
  }
  RTCScene scene = rtcNewScene(embreeDevice());
  checkEmbreeResult(embreeDevice(), scene, "a top-level scene");
  configureScene(scene, RaytracingAccelerationStructureType::TOP_LEVEL);
  auto structure = std::make_shared<AccelerationStructure>(
      RaytracingAccelerationStructureType::TOP_LEVEL, scene);
  for (std::uint32_t i = 0; i < inputs.numDescs; ++i) {
    // Copied out because the address given need not be aligned for the struct.
    RaytracingInstanceDesc desc;
    std::memcpy(&desc, bytes + i * sizeof desc, sizeof desc);
    // One bad instance fails the whole build; the scene goes with `structure`.
    if (!placeInstance(*structure, desc, i)) {
      return nullptr;
    }
  }
  // A top level holds a few dozen instances: built by this thread alone, it costs less than
  // waking the other cores for it, which then spin idle once it is done.
  tbb::task_arena alone(1);
  alone.execute([scene] { rtcCommitScene(scene); });
  checkEmbreeResult(embreeDevice(), "a top-level acceleration structure");
  return structure;
}

// The destination and scratch must be live buffers large enough for the inputs.
bool checkBuffers(const BuildRaytracingAccelerationStructureDesc& desc,
                  const RaytracingAccelerationStructurePrebuildInfo& sizes) {
  const char* call = "BuildRaytracingAccelerationStructure";
  const ResolvedAddress destination = resolveAddress(desc.destAccelerationStructureData);
  const ResolvedAddress scratch = resolveAddress(desc.scratchAccelerationStructureData);
  if (destination.resource == nullptr || scratch.resource == nullptr) {
    reportValidationError(call, "destination or scratch", "address resolves to no live buffer");
    return false;
  }
  // Checked before the sizes, so a destination in the wrong state is reported as such even if it
  // is also too small.
  if (destination.resource->state() != ResourceStates::RAYTRACING_ACCELERATION_STRUCTURE) {
    reportValidationError(call, destination.resource->name(),
                          "the destination is not in RAYTRACING_ACCELERATION_STRUCTURE");
    return false;
  }
  // As in readableRange, the space left after the offset is compared, so a structure may start in
  // the middle of a larger buffer.
  if (destination.resource->memory().size() - destination.offset < sizes.resultDataMaxSizeInBytes ||
      scratch.resource->memory().size() - scratch.offset < sizes.scratchDataSizeInBytes) {
    reportValidationError(call, destination.resource->name(),
                          "the destination or scratch buffer is smaller than the prebuild "
                          "information asks for");
    return false;
  }
  return true;
}

}  // namespace

RTCDevice embreeDevice() {
  // Runs once, however many threads arrive together. If it throws, the static stays uninitialised
  // and the next call tries again.
  static RTCDevice device = [] {
    // GLOWROOM_EMBREE_CONFIG passes Embree a configuration of its own (for example
    // `isa=sse4.2`, to trace with the kernels an older processor runs); unset, its defaults.
    const char* config = std::getenv("GLOWROOM_EMBREE_CONFIG");
    RTCDevice created = rtcNewDevice(config);
    if (created == nullptr) {
      // With no device to ask, a null argument returns the error of the failed creation on this
      // thread.
      const RTCError error = rtcGetDeviceError(nullptr);
      // Memory shortage gets its own exception type, so callers can tell it from a bad
      // configuration or an unsupported setup.
      if (error == RTC_ERROR_OUT_OF_MEMORY) {
        throw OutOfMemory("not enough memory to start Embree");
      }
      throw std::runtime_error(
          "cannot start Embree (error " + std::to_string(error) +
          (config != nullptr ? std::string(", GLOWROOM_EMBREE_CONFIG=") + config : std::string()) +
          ")");
    }
    // Installed only after creation, so failures of rtcNewDevice itself are handled above and
    // later errors reach onEmbreeError.
    rtcSetDeviceErrorFunction(created, onEmbreeError, nullptr);
    return created;
  }();
  return device;
}

RTCSceneFlags sceneFlags() {
  // Robust traversal avoids the shortcuts that can let a ray slip through the edge between two
  // triangles, at some cost in speed.
  return RTC_SCENE_FLAG_ROBUST;
}

void configureScene(RTCScene scene, RaytracingAccelerationStructureType type) {
  // Flags and quality govern how the scene is built, so both builders call this before their
  // commit.
  rtcSetSceneFlags(scene, sceneFlags());
  // Meshes are built once while loading; the top level is rebuilt every frame.
  rtcSetSceneBuildQuality(scene, type == RaytracingAccelerationStructureType::BOTTOM_LEVEL
                                     ? RTC_BUILD_QUALITY_HIGH
                                     : RTC_BUILD_QUALITY_MEDIUM);
}

namespace {

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> serials{0};
  // fetch_add returns the old value, so the first serial is 1. Relaxed order suffices because only
  // uniqueness matters, not the order relative to other memory.
  return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Takes over the caller's reference to the scene, which must not be released elsewhere. The serial
// tells apart structures built one after another at the same address.
AccelerationStructure::AccelerationStructure(RaytracingAccelerationStructureType type,
                                             RTCScene scene)
    : type_(type), scene_(scene), serial_(nextSerial()) {}

AccelerationStructure::~AccelerationStructure() {
  rtcReleaseScene(scene_);
}

RaytracingAccelerationStructurePrebuildInfo prebuildInfo(
    const BuildRaytracingAccelerationStructureInputs& inputs) {
  RaytracingAccelerationStructurePrebuildInfo info;
  if (inputs.type == RaytracingAccelerationStructureType::TOP_LEVEL) {
    // Ten instances give 256 + 10 * 128 = 1536 bytes for the result; the scratch size does not
    // depend on the count.
    info.resultDataMaxSizeInBytes = headerBytes + inputs.numDescs * resultBytesPerInstance;
    info.scratchDataSizeInBytes = headerBytes;
    return info;
  }
  const std::uint64_t triangles = triangleCount(inputs);
  // Without a whole triangle the sizes stay as the struct initialises them, with no header added.
  if (triangles == 0) {
    return info;
  }
  // For 100 triangles the result takes 256 + 6400 = 6656 bytes and the scratch 256 + 3200 = 3456.
  info.resultDataMaxSizeInBytes = headerBytes + triangles * resultBytesPerTriangle;
  info.scratchDataSizeInBytes = headerBytes + triangles * scratchBytesPerTriangle;
  return info;
}

void buildAccelerationStructure(const BuildRaytracingAccelerationStructureDesc& desc,
                                const std::vector<RaytracingGeometryDesc>& geometries) {
  BuildRaytracingAccelerationStructureInputs inputs = desc.inputs;
  // The sizes are computed from `geometries` instead of the pointer in `desc`. For a bottom level,
  // triangleCount reads numDescs entries of it, so it must hold at least that many.
  inputs.geometryDescs = geometries.data();
  if (!checkBuffers(desc, prebuildInfo(inputs))) {
    // Leaves an earlier structure at this address registered, unlike a failed build, which erases
    // it below.
    return;
  }
  std::shared_ptr<AccelerationStructure> built =
      inputs.type == RaytracingAccelerationStructureType::TOP_LEVEL ? buildTopLevel(inputs)
                                                                    : buildBottomLevel(geometries);
  Registry& structures = registry();
  // Locked only after the build: placeInstance calls findAccelerationStructure, which takes this
  // same non-recursive mutex and would deadlock. It also keeps lookups from waiting for a long
  // build.
  const std::lock_guard lock(structures.mutex);
  if (built) {
    // Replaces an earlier structure at this address; that one is destroyed once its last holder
    // lets go.
    structures.structures[desc.destAccelerationStructureData] = std::move(built);
  } else {
    structures.structures.erase(desc.destAccelerationStructureData);
  }
}

std::shared_ptr<const AccelerationStructure> findAccelerationStructure(GpuVirtualAddress address) {
  Registry& structures = registry();
  const std::lock_guard lock(structures.mutex);
  // Only the exact destination address of a build matches, not an address further inside the
  // buffer.
  const auto found = structures.structures.find(address);
  if (found == structures.structures.end()) {
    return nullptr;
  }
  // Entries are not removed when their buffer dies but here, at the next lookup. The check runs
  // with the lock held, so resolveAddress must not call back into this registry.
  if (resolveAddress(address).resource == nullptr) {
    structures.structures.erase(found);
    return nullptr;
  }
  // The share is copied before the lock is released, so a rebuild on another thread cannot destroy
  // the structure under the caller.
  return found->second;
}

}  // namespace softgpu
