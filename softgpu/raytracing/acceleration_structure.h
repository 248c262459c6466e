#pragma once
// Built acceleration structures on Embree 3. A build writes the structure "into" its
// destination buffer: the device keeps the Embree scene in a table keyed by the buffer's GPU
// address, which a top-level build (instance descriptions) and a dispatch (the scene's
// shader-resource view) resolve again. Addresses are never reused, so a structure whose
// buffer has been released resolves to nothing.

#include <embree3/rtcore.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "softgpu/api/raytracing_desc.h"

namespace softgpu {

// The one Embree device of the process. Its misuse errors are validation errors; a shortage of
// memory ends the call that met it with OutOfMemory (raytracing/embree_errors.h).
RTCDevice embreeDevice();

// The flags of every scene softgpu builds, bottom and top level. Robust mode makes traversal
// watertight, as hardware traversal is: a ray through an edge or vertex that triangles of a
// mesh share meets one of them, never none. Anything that replays rays through Embree and
// must find the same hits builds its scenes with these flags too.
RTCSceneFlags sceneFlags();

// The scene flags and build quality of every structure the device builds. Tools that rebuild
// the same scene outside the device, to compare with Embree alone, use them too.
void configureScene(RTCScene scene, RaytracingAccelerationStructureType type);

// A bottom level's triangles, for hitBarycentrics: per triangle its three corners' x, y, z,
// side by side, so that a hit finds them in one place.
struct TriangleGeometry {
  std::vector<float> corners;
};

struct PlacedInstance {
  std::uint32_t instanceID = 0;
  std::uint32_t contributionToHitGroupIndex = 0;
  float transform[3][4] = {};  // object to world, as the description gave it
  // The bottom level's geometries, per geometry id (kept alive with it in bottomLevels).
  const TriangleGeometry* geometries = nullptr;
  std::uint32_t geometryCount = 0;
};

class AccelerationStructure {
 public:
  AccelerationStructure(RaytracingAccelerationStructureType type, RTCScene scene);
  ~AccelerationStructure();
  AccelerationStructure(const AccelerationStructure&) = delete;
  AccelerationStructure& operator=(const AccelerationStructure&) = delete;

  RaytracingAccelerationStructureType type() const { return type_; }
  RTCScene scene() const { return scene_; }
  // Distinct for every structure the process builds, even one at a freed one's address.
  std::uint64_t serial() const { return serial_; }

  // Top level: per Embree instance id, what its description said; and the bottom levels it
  // keeps alive.
  std::vector<PlacedInstance> instances;
  std::vector<std::shared_ptr<const AccelerationStructure>> bottomLevels;
  // Bottom level: per geometry id, its triangles.
  std::vector<TriangleGeometry> geometries;

 private:
  RaytracingAccelerationStructureType type_;
  RTCScene scene_;
  std::uint64_t serial_;
};

RaytracingAccelerationStructurePrebuildInfo prebuildInfo(
    const BuildRaytracingAccelerationStructureInputs& inputs);

// Builds as the command executes; reports and builds nothing on a bad address or input.
void buildAccelerationStructure(const BuildRaytracingAccelerationStructureDesc& desc,
                                const std::vector<RaytracingGeometryDesc>& geometries);

// The structure built at this address, when its buffer is alive; null otherwise.
std::shared_ptr<const AccelerationStructure> findAccelerationStructure(GpuVirtualAddress address);

}  // namespace softgpu
