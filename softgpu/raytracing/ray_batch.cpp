#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/processor/tuning.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

namespace softgpu {
namespace {

#if defined(__x86_64__)
constexpr unsigned int flushDenormals = 0x8040u;  // FTZ | DAZ
unsigned int readFloatControl() {
  return _mm_getcsr();
}
void writeFloatControl(unsigned int control) {
  _mm_setcsr(control);
}
#elif defined(__aarch64__)
constexpr unsigned int flushDenormals = 1u << 24;  // FZ
unsigned int readFloatControl() {
  return __builtin_aarch64_get_fpcr();
}
void writeFloatControl(unsigned int control) {
  __builtin_aarch64_set_fpcr(control);
}
#else
#error "EmbreeFloatMode needs the floating-point control register of this processor"
#endif

using tuning::coherentCosine;
using tuning::packetSize;
using tuning::shortestPacket;

// Lanes of a packet of fewer rays are left out. They still carry a copy of the first ray:
// Embree's 8-wide kernels (on processors without AVX-512), which trace a 16-ray packet in
// halves, assert that inactive lanes hold valid rays too.
void validLanes(std::size_t count, int (&valid)[packetSize]) {
  for (std::size_t lane = 0; lane < packetSize; ++lane) {
    valid[lane] = lane < count ? -1 : 0;
  }
}

// Closest hits of up to 16 rays in one packet, written back into each RTCRayHit.
void intersectPacket(RTCScene scene, RTCIntersectContext& context,
                     std::span<RTCRayHit* const> rays) {
  alignas(64) RTCRayHit16 packet;
  alignas(64) int valid[packetSize];
  validLanes(rays.size(), valid);
  for (std::size_t lane = 0; lane < rays.size(); ++lane) {
    packLane(packet.ray, lane, rays[lane]->ray);
    packet.hit.geomID[lane] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.instID[0][lane] = RTC_INVALID_GEOMETRY_ID;
  }
  for (std::size_t lane = rays.size(); lane < packetSize; ++lane) {
    packLane(packet.ray, lane, rays[0]->ray);
  }
  rtcIntersect16(valid, scene, &context, &packet);
  for (std::size_t lane = 0; lane < rays.size(); ++lane) {
    RTCRayHit& rayHit = *rays[lane];
    if (packet.hit.geomID[lane] == RTC_INVALID_GEOMETRY_ID) {
      continue;
    }
    rayHit.ray.tfar = packet.ray.tfar[lane];
    rayHit.hit.Ng_x = packet.hit.Ng_x[lane];
    rayHit.hit.Ng_y = packet.hit.Ng_y[lane];
    rayHit.hit.Ng_z = packet.hit.Ng_z[lane];
    rayHit.hit.u = packet.hit.u[lane];
    rayHit.hit.v = packet.hit.v[lane];
    rayHit.hit.primID = packet.hit.primID[lane];
    rayHit.hit.geomID = packet.hit.geomID[lane];
    rayHit.hit.instID[0] = packet.hit.instID[0][lane];
  }
}

// Whether each of up to 16 rays hits anything: a hit sets its geomID to 0.
void occludedPacket(RTCScene scene, RTCIntersectContext& context,
                    std::span<RTCRayHit* const> rays) {
  alignas(64) RTCRay16 packet;
  alignas(64) int valid[packetSize];
  validLanes(rays.size(), valid);
  for (std::size_t lane = 0; lane < packetSize; ++lane) {
    packLane(packet, lane, rays[lane < rays.size() ? lane : 0]->ray);
  }
  rtcOccluded16(valid, scene, &context, &packet);
  for (std::size_t lane = 0; lane < rays.size(); ++lane) {
    // Embree marks an occluded ray by setting its tfar to minus infinity.
    if (packet.tfar[lane] < 0.0f) {
      rays[lane]->hit.geomID = 0;
    }
  }
}

void occludedSingle(RTCScene scene, RTCIntersectContext& context, RTCRayHit& rayHit) {
  rtcOccluded1(scene, &context, &rayHit.ray);
  if (rayHit.ray.tfar < 0.0f) {
    rayHit.hit.geomID = 0;
  }
}

// Embree's packet kernels assert that every active lane's origin and direction components
// lie within this bound (its FLT_LARGE); its single-ray kernel takes any finite ray. Rays
// beyond it go one at a time.
constexpr float largestPacketComponent = 1.844e18f;

bool packetSafe(const RTCRay& ray) {
  // One comparison of the largest magnitude, without branches: it runs for every ray.
  const float largest = std::max(std::max(std::max(std::fabs(ray.org_x), std::fabs(ray.org_y)),
                                          std::max(std::fabs(ray.org_z), std::fabs(ray.dir_x))),
                                 std::max(std::fabs(ray.dir_y), std::fabs(ray.dir_z)));
  return largest <= largestPacketComponent;
}

// The monotonic clock, read without a system call: the time between two readings on one
// thread inside an Embree call is that thread's time in Embree (a thread-CPU clock would
// cost a system call per reading, more than many of the calls it times).
std::uint64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// What dot^2 must reach against a ray's squared length for the ray to lie within the
// coherence cone around `first`: c^2 |first|^2.
float coherenceThreshold(float x, float y, float z) {
  const float firstLengthSquared = x * x + y * y + z * z;
  return coherentCosine * coherentCosine * firstLengthSquared;
}
float coherenceThreshold(const RTCRay& first) {
  return coherenceThreshold(first.dir_x, first.dir_y, first.dir_z);
}

}  // namespace

EmbreeFloatMode::EmbreeFloatMode() : saved_(readFloatControl()) {
  writeFloatControl(saved_ | flushDenormals);
}

EmbreeFloatMode::~EmbreeFloatMode() {
  writeFloatControl(saved_);
}

void traceSingleRay(RTCScene scene, RTCRayHit& rayHit) {
  const EmbreeFloatMode floatMode;
  traceSingleRayAsIs(scene, rayHit);
}

void traceSingleRayAsIs(RTCScene scene, RTCRayHit& rayHit) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  rtcIntersect1(scene, &context, &rayHit);
}

bool coherentPacketsReference(std::span<RTCRayHit* const> rays) {
  if (rays.empty()) {
    return true;
  }
  // cos >= c, written without square roots: dot >= 0 and dot^2 >= c^2 |a|^2 |b|^2. One pass
  // over the rays for both tests: a group can hold thousands.
  const RTCRay& first = rays.front()->ray;
  const float threshold = coherenceThreshold(first);
  for (const RTCRayHit* rayHit : rays) {
    const RTCRay& r = rayHit->ray;
    const float lengthSquared = r.dir_x * r.dir_x + r.dir_y * r.dir_y + r.dir_z * r.dir_z;
    const float dot = first.dir_x * r.dir_x + first.dir_y * r.dir_y + first.dir_z * r.dir_z;
    if (!(dot >= 0.0f && dot * dot >= threshold * lengthSquared) || !packetSafe(r)) {
      return false;
    }
  }
  return true;
}

bool coherentPackets(std::span<RTCRayHit* const> rays) {
#if defined(__x86_64__)
  if (rays.empty()) {
    return true;
  }
  // coherentPacketsReference on vectors: the same products, summed in the same order
  // ((x + y) + z), and the same comparisons, so the same answer for every ray whose
  // components are not NaN (a traced ray's never are: RayTracingContext::prepareRay lets no
  // such ray through). Eight rays are tested, four to a register, before one branch, as the
  // groups are mostly coherent; the rest one by one, each ray's origin and direction read as
  // two vectors.
  const RTCRay& first = rays.front()->ray;
  const float threshold = coherenceThreshold(first);
  const __m128 firstDirection = _mm_setr_ps(first.dir_x, first.dir_y, first.dir_z, 0.0f);
  const __m128 magnitudeOfXyz =
      _mm_castsi128_ps(_mm_setr_epi32(0x7fffffff, 0x7fffffff, 0x7fffffff, 0));
  const __m128 largest = _mm_set1_ps(largestPacketComponent);
  const auto coherent = [&](const RTCRay& r) {
    const __m128 origin = _mm_loadu_ps(&r.org_x);     // x, y, z, tnear
    const __m128 direction = _mm_loadu_ps(&r.dir_x);  // x, y, z, time
    // Every component of the origin and the direction within the bound (the fourth lanes
    // are masked to 0).
    const __m128 magnitudes =
        _mm_max_ps(_mm_and_ps(origin, magnitudeOfXyz), _mm_and_ps(direction, magnitudeOfXyz));
    const bool safe = _mm_movemask_ps(_mm_cmple_ps(magnitudes, largest)) == 0xf;
    const __m128 squares = _mm_mul_ps(direction, direction);        // lane 3 unused
    const __m128 products = _mm_mul_ps(firstDirection, direction);  // lane 3 unused
    // (squares.x, products.x, squares.y, products.y) + (squares.y, products.y, ...), then
    // + (squares.z, products.z, ...): lanes 0 and 1 hold lengthSquared and dot.
    const __m128 xy = _mm_unpacklo_ps(squares, products);
    const __m128 sums =
        _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), _mm_unpackhi_ps(squares, products));
    const float lengthSquared = _mm_cvtss_f32(sums);
    const float dot = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, 1));
    return (dot >= 0.0f) & (dot * dot >= threshold * lengthSquared) & safe;
  };
  // Four rays at once, one per lane: their origins and directions turned into a vector per
  // component, then the same operations lane by lane.
  const __m128 firstX = _mm_set1_ps(first.dir_x);
  const __m128 firstY = _mm_set1_ps(first.dir_y);
  const __m128 firstZ = _mm_set1_ps(first.dir_z);
  const __m128 thresholds = _mm_set1_ps(threshold);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 zero = _mm_setzero_ps();
  const auto coherentFour = [&](RTCRayHit* const* four) {
    __m128 x = _mm_loadu_ps(&four[0]->ray.org_x);
    __m128 y = _mm_loadu_ps(&four[1]->ray.org_x);
    __m128 z = _mm_loadu_ps(&four[2]->ray.org_x);
    __m128 near = _mm_loadu_ps(&four[3]->ray.org_x);
    _MM_TRANSPOSE4_PS(x, y, z, near);
    __m128 dx = _mm_loadu_ps(&four[0]->ray.dir_x);
    __m128 dy = _mm_loadu_ps(&four[1]->ray.dir_x);
    __m128 dz = _mm_loadu_ps(&four[2]->ray.dir_x);
    __m128 time = _mm_loadu_ps(&four[3]->ray.dir_x);
    _MM_TRANSPOSE4_PS(dx, dy, dz, time);
    const __m128 magnitudes =
        _mm_max_ps(_mm_max_ps(_mm_max_ps(_mm_and_ps(x, magnitude), _mm_and_ps(y, magnitude)),
                              _mm_max_ps(_mm_and_ps(z, magnitude), _mm_and_ps(dx, magnitude))),
                   _mm_max_ps(_mm_and_ps(dy, magnitude), _mm_and_ps(dz, magnitude)));
    const __m128 lengthSquared =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(firstX, dx), _mm_mul_ps(firstY, dy)),
                                  _mm_mul_ps(firstZ, dz));
    const __m128 inCone =
        _mm_and_ps(_mm_cmpge_ps(dot, zero),
                   _mm_cmpge_ps(_mm_mul_ps(dot, dot), _mm_mul_ps(thresholds, lengthSquared)));
    return _mm_movemask_ps(_mm_and_ps(inCone, _mm_cmple_ps(magnitudes, largest))) == 0xf;
  };
  constexpr std::size_t stride = 8;
  std::size_t i = 0;
  for (; i + stride <= rays.size(); i += stride) {
    if (!(coherentFour(&rays[i]) & coherentFour(&rays[i + 4]))) {
      return false;
    }
  }
  bool all = true;
  for (; i < rays.size(); ++i) {
    all &= coherent(rays[i]->ray);
  }
  return all;
#else
  return coherentPacketsReference(rays);
#endif
}

void RayHitStream::start(std::size_t count, std::uint32_t mask) {
  mask &= 0xFFu;  // only the low 8 bits take part
  if (count > stride_) {
    constexpr std::size_t lineFloats = 16;
    stride_ = (count + lineFloats - 1) / lineFloats * lineFloats;
    // Zeros throughout: time, id and flags stay 0.
    storage_.assign(FIELD_COUNT * stride_ + lineFloats, 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    fields_ = storage_.data() + ((64 - address % 64) % 64) / sizeof(float);
    mask_ = ~mask;  // filled below
  }
  if (mask != mask_) {
    std::fill(word(MASK), word(MASK) + stride_, mask);
    mask_ = mask;
  }
}

RTCRayHitNp RayHitStream::records() {
  RTCRayHitNp records;
  records.ray.org_x = field(ORG_X);
  records.ray.org_y = field(ORG_Y);
  records.ray.org_z = field(ORG_Z);
  records.ray.tnear = field(TNEAR);
  records.ray.dir_x = field(DIR_X);
  records.ray.dir_y = field(DIR_Y);
  records.ray.dir_z = field(DIR_Z);
  records.ray.time = field(TIME);
  records.ray.tfar = field(TFAR);
  records.ray.mask = word(MASK);
  records.ray.id = word(ID);
  records.ray.flags = word(FLAGS);
  records.hit.Ng_x = field(NG_X);
  records.hit.Ng_y = field(NG_Y);
  records.hit.Ng_z = field(NG_Z);
  records.hit.u = field(U);
  records.hit.v = field(V);
  records.hit.primID = word(PRIM_ID);
  records.hit.geomID = word(GEOM_ID);
  records.hit.instID[0] = word(INST_ID);
  return records;
}

RTCRayHit RayHitStream::rayHit(std::size_t i) const {
  const auto f = [&](Field name) { return fields_[name * stride_ + i]; };
  const auto w = [&](Field name) { return word(name)[i]; };
  RTCRayHit rayHit;
  rayHit.ray.org_x = f(ORG_X);
  rayHit.ray.org_y = f(ORG_Y);
  rayHit.ray.org_z = f(ORG_Z);
  rayHit.ray.tnear = f(TNEAR);
  rayHit.ray.dir_x = f(DIR_X);
  rayHit.ray.dir_y = f(DIR_Y);
  rayHit.ray.dir_z = f(DIR_Z);
  rayHit.ray.time = f(TIME);
  rayHit.ray.tfar = f(TFAR);
  rayHit.ray.mask = w(MASK);
  rayHit.ray.id = w(ID);
  rayHit.ray.flags = w(FLAGS);
  rayHit.hit.Ng_x = f(NG_X);
  rayHit.hit.Ng_y = f(NG_Y);
  rayHit.hit.Ng_z = f(NG_Z);
  rayHit.hit.u = f(U);
  rayHit.hit.v = f(V);
  rayHit.hit.primID = w(PRIM_ID);
  rayHit.hit.geomID = w(GEOM_ID);
  rayHit.hit.instID[0] = w(INST_ID);
  return rayHit;
}

void RayHitStream::setRayHit(std::size_t i, const RTCRayHit& rayHit) {
  const auto f = [&](Field name, float value) { fields_[name * stride_ + i] = value; };
  const auto w = [&](Field name, std::uint32_t value) { word(name)[i] = value; };
  f(ORG_X, rayHit.ray.org_x);
  f(ORG_Y, rayHit.ray.org_y);
  f(ORG_Z, rayHit.ray.org_z);
  f(TNEAR, rayHit.ray.tnear);
  f(DIR_X, rayHit.ray.dir_x);
  f(DIR_Y, rayHit.ray.dir_y);
  f(DIR_Z, rayHit.ray.dir_z);
  f(TIME, rayHit.ray.time);
  f(TFAR, rayHit.ray.tfar);
  w(MASK, rayHit.ray.mask);
  w(ID, rayHit.ray.id);
  w(FLAGS, rayHit.ray.flags);
  f(NG_X, rayHit.hit.Ng_x);
  f(NG_Y, rayHit.hit.Ng_y);
  f(NG_Z, rayHit.hit.Ng_z);
  f(U, rayHit.hit.u);
  f(V, rayHit.hit.v);
  w(PRIM_ID, rayHit.hit.primID);
  w(GEOM_ID, rayHit.hit.geomID);
  w(INST_ID, rayHit.hit.instID[0]);
}

RayHitStream::Written RayHitStream::writeRays(std::span<const PixelRay> rays) {
  std::size_t i = 0;
  Written written{true, true};
  if (rays.empty()) {
    return written;
  }
  const float* first = rays[0].ray.direction;
  const float threshold = coherenceThreshold(first[0], first[1], first[2]);
#if defined(__x86_64__)
  // Four rays at a time: their origins with tMin, and their directions with tMax, each
  // transposed into a vector per field. Lane by lane, the test of detail::traceable (the
  // direction's squares summed as (x x + y y) + z z, the origin's o - o zero) and that of
  // coherentPackets, on the same values in the same order.
  float* const orgX = field(ORG_X);
  float* const orgY = field(ORG_Y);
  float* const orgZ = field(ORG_Z);
  float* const nears = field(TNEAR);
  float* const dirX = field(DIR_X);
  float* const dirY = field(DIR_Y);
  float* const dirZ = field(DIR_Z);
  float* const fars = field(TFAR);
  std::uint32_t* const geomIDs = word(GEOM_ID);
  std::uint32_t* const instIDs = word(INST_ID);
  static_assert(offsetof(RayDesc, tMin) == 12 && offsetof(RayDesc, direction) == 16 &&
                offsetof(RayDesc, tMax) == 28);
  const __m128 zero = _mm_setzero_ps();
  const __m128i noHit = _mm_set1_epi32(static_cast<int>(RTC_INVALID_GEOMETRY_ID));
  const __m128 firstX = _mm_set1_ps(first[0]);
  const __m128 firstY = _mm_set1_ps(first[1]);
  const __m128 firstZ = _mm_set1_ps(first[2]);
  const __m128 thresholds = _mm_set1_ps(threshold);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 largest = _mm_set1_ps(largestPacketComponent);
  __m128 traceable = _mm_castsi128_ps(_mm_set1_epi32(-1));
  __m128 coherent = traceable;
  for (; i + 4 <= rays.size(); i += 4) {
    __m128 ox = _mm_loadu_ps(rays[i].ray.origin);
    __m128 oy = _mm_loadu_ps(rays[i + 1].ray.origin);
    __m128 oz = _mm_loadu_ps(rays[i + 2].ray.origin);
    __m128 near = _mm_loadu_ps(rays[i + 3].ray.origin);
    _MM_TRANSPOSE4_PS(ox, oy, oz, near);
    __m128 dx = _mm_loadu_ps(rays[i].ray.direction);
    __m128 dy = _mm_loadu_ps(rays[i + 1].ray.direction);
    __m128 dz = _mm_loadu_ps(rays[i + 2].ray.direction);
    __m128 far = _mm_loadu_ps(rays[i + 3].ray.direction);
    _MM_TRANSPOSE4_PS(dx, dy, dz, far);
    _mm_storeu_ps(orgX + i, ox);
    _mm_storeu_ps(orgY + i, oy);
    _mm_storeu_ps(orgZ + i, oz);
    _mm_storeu_ps(nears + i, near);
    _mm_storeu_ps(dirX + i, dx);
    _mm_storeu_ps(dirY + i, dy);
    _mm_storeu_ps(dirZ + i, dz);
    _mm_storeu_ps(fars + i, far);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(geomIDs + i), noHit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(instIDs + i), noHit);
    const __m128 lengthSquared =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 finite = _mm_and_ps(
        _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(ox, ox), zero), _mm_cmpeq_ps(_mm_sub_ps(oy, oy), zero)),
        _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(oz, oz), zero),
                   _mm_cmpeq_ps(_mm_sub_ps(lengthSquared, lengthSquared), zero)));
    const __m128 bounds =
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(lengthSquared, zero), _mm_cmpge_ps(near, zero)),
                   _mm_cmple_ps(near, far));
    traceable = _mm_and_ps(traceable, _mm_and_ps(finite, bounds));
    const __m128 magnitudes =
        _mm_max_ps(_mm_max_ps(_mm_max_ps(_mm_and_ps(ox, magnitude), _mm_and_ps(oy, magnitude)),
                              _mm_max_ps(_mm_and_ps(oz, magnitude), _mm_and_ps(dx, magnitude))),
                   _mm_max_ps(_mm_and_ps(dy, magnitude), _mm_and_ps(dz, magnitude)));
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(firstX, dx), _mm_mul_ps(firstY, dy)),
                                  _mm_mul_ps(firstZ, dz));
    const __m128 inCone =
        _mm_and_ps(_mm_cmpge_ps(dot, zero),
                   _mm_cmpge_ps(_mm_mul_ps(dot, dot), _mm_mul_ps(thresholds, lengthSquared)));
    coherent = _mm_and_ps(coherent, _mm_and_ps(inCone, _mm_cmple_ps(magnitudes, largest)));
  }
  written.traceable = _mm_movemask_ps(traceable) == 0xf;
  written.coherent = _mm_movemask_ps(coherent) == 0xf;
#endif
  for (; i < rays.size(); ++i) {
    const RayDesc& ray = rays[i].ray;
    setRay(i, ray.origin, ray.tMin, ray.direction, ray.tMax);
    const float* o = ray.origin;
    const float* d = ray.direction;
    const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float zeroIfFinite =
        (lengthSquared - lengthSquared) + (o[0] - o[0]) + (o[1] - o[1]) + (o[2] - o[2]);
    written.traceable = written.traceable && zeroIfFinite == 0.0f && lengthSquared > 0.0f &&
                        ray.tMin >= 0.0f && ray.tMin <= ray.tMax;
    const float dot = first[0] * d[0] + first[1] * d[1] + first[2] * d[2];
    const float largestComponent = std::max(std::max(std::max(std::fabs(o[0]), std::fabs(o[1])),
                                                     std::max(std::fabs(o[2]), std::fabs(d[0]))),
                                            std::max(std::fabs(d[1]), std::fabs(d[2])));
    written.coherent = written.coherent && dot >= 0.0f && dot * dot >= threshold * lengthSquared &&
                       largestComponent <= largestPacketComponent;
  }
  return written;
}

void RayBatchTracer::traceStream(RTCScene scene, RayHitStream& stream, std::size_t count,
                                 bool coherent, std::atomic<std::uint64_t>* embreeCpuNanoseconds) {
  const EmbreeFloatMode floatMode;
  const std::uint64_t start = embreeCpuNanoseconds ? monotonicNanoseconds() : 0;
  if (count >= packetSize && coherent) {
    // As traceCoherentGroup: Embree gathers the stream into its coherent packets in order.
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    RTCRayHitNp records = stream.records();
    rtcIntersectNp(scene, &context, &records, static_cast<unsigned>(count));
  } else {
    // As traceIncoherentRest traces such a group, on the rays as RTCRayHits.
    streamRays_.resize(count);
    incoherent_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      streamRays_[i] = stream.rayHit(i);
      incoherent_.push_back(&streamRays_[i]);
    }
    traceIncoherent(scene, incoherent_, false);
    for (std::size_t i = 0; i < count; ++i) {
      stream.setRayHit(i, streamRays_[i]);
    }
  }
  if (embreeCpuNanoseconds != nullptr) {
    embreeCpuNanoseconds->fetch_add(monotonicNanoseconds() - start, std::memory_order_relaxed);
  }
}

RayBatchTracer::Group& RayBatchTracer::groupFor(std::uint32_t programPosition, bool occlusionOnly) {
  // Positions are hashes already; their low bits pick the slot.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = programPosition & mask;
  while (slots_[slot] != 0) {
    Group& group = groups_[slots_[slot] - 1];
    if (group.programPosition == programPosition && group.occlusionOnly == occlusionOnly) {
      return group;
    }
    slot = (slot + 1) & mask;
  }
  if (groupsInUse_ == groups_.size()) {
    groups_.emplace_back();
  }
  Group& group = groups_[groupsInUse_++];
  slots_[slot] = static_cast<std::uint32_t>(groupsInUse_);
  usedSlots_.push_back(slot);
  group.programPosition = programPosition;
  group.occlusionOnly = occlusionOnly;
  group.rays.clear();
  return group;
}

bool RayBatchTracer::traceCoherentGroup(RTCScene scene, const Group& group) const {
  if (group.occlusionOnly || group.rays.size() < packetSize || !coherentPackets(group.rays)) {
    return false;
  }
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  // Embree gathers the rays into its packets itself: measured in the frame benchmark, this
  // costs less than packing them here for rtcIntersect16 (2 ms of 29 at 10 s, 9 of 190 at
  // 70 s), though Embree alone traces pre-packed packets a little faster.
  rtcIntersect1Mp(scene, &context, const_cast<RTCRayHit**>(group.rays.data()),
                  static_cast<unsigned>(group.rays.size()));
  return true;
}

void RayBatchTracer::traceIncoherent(RTCScene scene, std::span<RTCRayHit* const> rays,
                                     bool occlusionOnly) const {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  const auto traceSingle = [&](RTCRayHit* rayHit) {
    if (occlusionOnly) {
      occludedSingle(scene, context, *rayHit);
    } else {
      rtcIntersect1(scene, &context, rayHit);
    }
  };
  RTCRayHit* packet[packetSize];
  std::size_t lanes = 0;
  const auto tracePacket = [&] {
    const std::span<RTCRayHit* const> members(packet, lanes);
    if (occlusionOnly) {
      occludedPacket(scene, context, members);
    } else {
      intersectPacket(scene, context, members);
    }
    lanes = 0;
  };
  for (RTCRayHit* rayHit : rays) {
    if (!packetSafe(rayHit->ray)) {
      traceSingle(rayHit);
      continue;
    }
    packet[lanes++] = rayHit;
    if (lanes == packetSize) {
      tracePacket();
    }
  }
  if (lanes >= shortestPacket) {
    tracePacket();
  } else {
    std::for_each(packet, packet + lanes, traceSingle);
  }
}

void RayBatchTracer::traceIncoherentRest(RTCScene scene, std::span<const PendingRay> rays) {
  // In the order they came: each program's rays side by side.
  incoherent_.clear();
  incoherentOcclusion_.clear();
  for (std::size_t i = 0; i < rays.size(); ++i) {
    if (groupTraced_[groupOfRay_[i]] == 0) {
      (rays[i].occlusionOnly ? incoherentOcclusion_ : incoherent_).push_back(rays[i].rayHit);
    }
  }
  traceIncoherent(scene, incoherent_, false);
  traceIncoherent(scene, incoherentOcclusion_, true);
}

void RayBatchTracer::trace(RTCScene scene, std::span<const PendingRay> rays,
                           std::atomic<std::uint64_t>* embreeCpuNanoseconds) {
  const EmbreeFloatMode floatMode;
  groupsInUse_ = 0;
  // At most one group per ray: with at least twice as many slots as rays, probes stay short.
  std::size_t slotCount = 16;
  while (slotCount < 2 * rays.size()) {
    slotCount *= 2;
  }
  if (slots_.size() < slotCount) {
    slots_.assign(slotCount, 0);
  } else {
    for (const std::size_t slot : usedSlots_) {
      slots_[slot] = 0;
    }
  }
  usedSlots_.clear();
  // Neighbouring rays mostly leave the same position: its group is found again at once.
  // Otherwise the group mostly sits in the first slot its position picks (a shaded hit's rays
  // leave a dozen positions in turn, each shared by every fiber's hit): that slot is looked at
  // here, and groupFor searches further only when it holds another group or none.
  groupOfRay_.resize(rays.size());
  Group* last = nullptr;
  std::uint32_t lastIndex = 0;
  const std::size_t slotMask = slots_.size() - 1;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const PendingRay& ray = rays[i];
    if (last == nullptr || last->programPosition != ray.programPosition ||
        last->occlusionOnly != ray.occlusionOnly) {
      const std::uint32_t first = slots_[ray.programPosition & slotMask];
      Group* found = first != 0 ? &groups_[first - 1] : nullptr;
      if (found == nullptr || found->programPosition != ray.programPosition ||
          found->occlusionOnly != ray.occlusionOnly) {
        found = &groupFor(ray.programPosition, ray.occlusionOnly);
      }
      last = found;
      lastIndex = static_cast<std::uint32_t>(last - groups_.data());
    }
    last->rays.push_back(ray.rayHit);
    groupOfRay_[i] = lastIndex;
  }
  const std::uint64_t start = embreeCpuNanoseconds ? monotonicNanoseconds() : 0;
  groupTraced_.resize(groupsInUse_);
  bool allTraced = true;
  for (std::size_t g = 0; g < groupsInUse_; ++g) {
    groupTraced_[g] = traceCoherentGroup(scene, groups_[g]) ? 1 : 0;
    allTraced = allTraced && groupTraced_[g] != 0;
  }
  if (!allTraced) {
    traceIncoherentRest(scene, rays);
  }
  if (embreeCpuNanoseconds != nullptr) {
    embreeCpuNanoseconds->fetch_add(monotonicNanoseconds() - start, std::memory_order_relaxed);
  }
}

}  // namespace softgpu
