#pragma once
// Tracing many rays in one call, each class of ray with the Embree kernel that traces it
// fastest (measured on the show's frames). Rays that leave the same program position of many
// pixels (the same TraceRay call at the same nesting, such as every pixel's probe toward one
// light) tend to run side by side; such a group goes to Embree as coherent packets, which
// share the traversal (rtcIntersect1Mp: Embree gathers them into its packets itself). The rest,
// rays whose directions spread such as rays into random cones, go in incoherent 16-ray packets in
// the order they came (each pixel's rays side by side), and occlusion queries in incoherent
// occlusion packets. Never a coherent occlusion query: Embree's coherent occlusion packets have
// hung here once an incoherent one had run. Packets and single rays meet the same triangles at the
// same distances; where a ray meets two triangles of a shared edge at the same distance they may
// report either.

#include <embree3/rtcore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

// Writes one ray into lane `lane` of an Embree packet in its structure-of-arrays form.
template <class Packet>
void packLane(Packet& packet, std::size_t lane, const RTCRay& ray) {
  packet.org_x[lane] = ray.org_x;
  packet.org_y[lane] = ray.org_y;
  packet.org_z[lane] = ray.org_z;
  packet.tnear[lane] = ray.tnear;
  packet.dir_x[lane] = ray.dir_x;
  packet.dir_y[lane] = ray.dir_y;
  packet.dir_z[lane] = ray.dir_z;
  packet.time[lane] = ray.time;
  packet.tfar[lane] = ray.tfar;
  packet.mask[lane] = ray.mask;
  packet.id[lane] = ray.id;
  packet.flags[lane] = ray.flags;
}

// `programPosition` names the TraceRay call by its place in the pixel's programs; equal
// positions of different pixels are the same call, whose rays tend to run side by side.
struct PendingRay {
  RTCRayHit* rayHit = nullptr;        // traced in place
  std::uint32_t programPosition = 0;  // rays with equal positions are likely coherent
  // Whether it hits is all the caller reads: an occlusion query, whose hit sets geomID to 0
  // and leaves the rest of the hit unwritten.
  bool occlusionOnly = false;
};

// Rays and their hits as Embree's structure-of-arrays records (RTCRayHitNp), one array per
// field: the form of a stream of rays of one program position, such as a tile's camera rays,
// that its producer writes in place and Embree reads without gathering rays through
// pointers. Ray i of the stream is what RayTracingContext::prepareRay writes into an
// RTCRayHit: time, id and flags 0, one mask for all, and no hit until traced.
class RayHitStream {
 public:
  // Room for `count` rays, each given `mask` (its low 8 bits); the arrays only grow.
  void start(std::size_t count, std::uint32_t mask);

  // Sets ray i's origin, tnear, direction and tfar, with no hit.
  void setRay(std::size_t i, const float (&origin)[3], float tnear, const float (&direction)[3],
              float tfar) {
    float* f = fields_;
    f[ORG_X * stride_ + i] = origin[0];
    f[ORG_Y * stride_ + i] = origin[1];
    f[ORG_Z * stride_ + i] = origin[2];
    f[TNEAR * stride_ + i] = tnear;
    f[DIR_X * stride_ + i] = direction[0];
    f[DIR_Y * stride_ + i] = direction[1];
    f[DIR_Z * stride_ + i] = direction[2];
    f[TFAR * stride_ + i] = tfar;
    setNoHit(i);
  }
  void setNoHit(std::size_t i) {
    word(GEOM_ID)[i] = RTC_INVALID_GEOMETRY_ID;
    word(INST_ID)[i] = RTC_INVALID_GEOMETRY_ID;
  }

  // Writes ray i of `rays` as ray i of the stream (as setRay would), and tells whether every
  // ray is traceable (RayTracingContext::prepareRay would trace it) and whether the rays,
  // if all traceable, are coherent (coherentPacketsReference on the same rays): the tests
  // ride along with the writing rather than reading the arrays again.
  struct Written {
    bool traceable = false;
    bool coherent = false;
  };
  Written writeRays(std::span<const PixelRay> rays);

  // The records as Embree's stream calls take them.
  RTCRayHitNp records();

  // What Embree found, one array per field.
  const std::uint32_t* geomIDs() const { return word(GEOM_ID); }
  const std::uint32_t* instIDs() const { return word(INST_ID); }
  const std::uint32_t* primIDs() const { return word(PRIM_ID); }
  const float* us() const { return fields_ + U * stride_; }
  const float* vs() const { return fields_ + V * stride_; }
  const float* tfars() const { return fields_ + TFAR * stride_; }

  // Ray i with its hit as one RTCRayHit, and back.
  RTCRayHit rayHit(std::size_t i) const;
  void setRayHit(std::size_t i, const RTCRayHit& rayHit);

 private:
  enum Field : std::size_t {
    ORG_X,
    ORG_Y,
    ORG_Z,
    TNEAR,
    DIR_X,
    DIR_Y,
    DIR_Z,
    TIME,
    TFAR,
    MASK,
    ID,
    FLAGS,
    NG_X,
    NG_Y,
    NG_Z,
    U,
    V,
    PRIM_ID,
    GEOM_ID,
    INST_ID,
    FIELD_COUNT
  };
  std::uint32_t* word(Field field) {
    return reinterpret_cast<std::uint32_t*>(fields_ + field * stride_);
  }
  const std::uint32_t* word(Field field) const {
    return reinterpret_cast<const std::uint32_t*>(fields_ + field * stride_);
  }
  float* field(Field f) { return fields_ + f * stride_; }

  std::vector<float> storage_;
  float* fields_ = nullptr;  // storage_ from its first 64-byte boundary
  std::size_t stride_ = 0;   // floats per array: a multiple of 16
  std::uint32_t mask_ = 0;   // the mask array's value
};

// Closest-hit queries for every ray, the results written into each RTCRayHit. `groups` is
// scratch space kept by the caller so that no batch allocates.
class RayBatchTracer {
 public:
  // With `embreeCpuNanoseconds`, the thread's time inside Embree is added to it
  // (see DeviceSettings).
  void trace(RTCScene scene, std::span<const PendingRay> rays,
             std::atomic<std::uint64_t>* embreeCpuNanoseconds = nullptr);
  // The first `count` rays of `stream`, all of one program position and none an occlusion
  // query, traced as `trace` traces such a group of RTCRayHits in the same order: in coherent
  // packets when they qualify (the stream goes to Embree as it lies), else in incoherent
  // packets. The hits are written into the stream.
  // `coherent`: whether the rays are coherent, as RayHitStream::writeRays tells.
  void traceStream(RTCScene scene, RayHitStream& stream, std::size_t count, bool coherent,
                   std::atomic<std::uint64_t>* embreeCpuNanoseconds = nullptr);

 private:
  struct Group {
    std::uint32_t programPosition = 0;
    bool occlusionOnly = false;
    std::vector<RTCRayHit*> rays;
  };
  Group& groupFor(std::uint32_t programPosition, bool occlusionOnly);
  // Traces the group when its rays go in coherent packets; true then.
  bool traceCoherentGroup(RTCScene scene, const Group& group) const;
  void traceIncoherent(RTCScene scene, std::span<RTCRayHit* const> rays, bool occlusionOnly) const;
  // The rays of the groups traceCoherentGroup left.
  void traceIncoherentRest(RTCScene scene, std::span<const PendingRay> rays);

  std::vector<Group> groups_;
  std::size_t groupsInUse_ = 0;
  // The groups in use by position: open addressing, each slot 0 or a group's index plus 1.
  // A batch of many nested calls holds many groups; a search through them all per ray
  // would cost more than the ray.
  std::vector<std::uint32_t> slots_;
  std::vector<std::size_t> usedSlots_;  // emptied at the next batch, instead of every slot
  // Per ray its group's index; the rays of groups not traced coherently, in their order.
  std::vector<std::uint32_t> groupOfRay_;
  std::vector<char> groupTraced_;
  std::vector<RTCRayHit*> incoherent_;
  std::vector<RTCRayHit*> incoherentOcclusion_;
  // traceStream: the rays of a stream that goes in incoherent packets, as RTCRayHits.
  std::vector<RTCRayHit> streamRays_;
};

// Embree traverses fastest with denormals flushed to zero (MXCSR's FTZ and DAZ on x86-64,
// FPCR's FZ on AArch64, which flushes inputs and results alike). The mode holds only while Embree
// runs: the programs' own arithmetic keeps the thread's usual mode.
class EmbreeFloatMode {
 public:
  EmbreeFloatMode();
  ~EmbreeFloatMode();
  EmbreeFloatMode(const EmbreeFloatMode&) = delete;
  EmbreeFloatMode& operator=(const EmbreeFloatMode&) = delete;

 private:
  unsigned int saved_;  // the thread's floating-point control register before
};

// One ray at once, in Embree's float mode; AsIs when the caller has set the mode.
void traceSingleRay(RTCScene scene, RTCRayHit& rayHit);
void traceSingleRayAsIs(RTCScene scene, RTCRayHit& rayHit);

// Rays that may go to Embree as coherent packets: their directions all lie within a narrow
// cone around the first one's, and every origin and direction component within the bound
// Embree's packet kernels take.
bool coherentPackets(std::span<RTCRayHit* const> rays);
// The plain form of coherentPackets, kept as its reference: the two agree on every group of
// rays without NaN components.
bool coherentPacketsReference(std::span<RTCRayHit* const> rays);

}  // namespace softgpu
