#pragma once
// Settings of the software device: those read from the environment, as software drivers
// offer them for testing (they make the device report less than it can do), and those a
// program or a test gives one device (how it traces rays, who watches them). Each device has
// its own, so devices with different settings may run side by side.

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace softgpu {

class RayObserver;

// How DispatchRays traces: rays of many pixels together in coherent batches (the default),
// or each ray at once in the straightforward recursion, kept as the reference that tests
// compare the batches with. Both give each pixel's programs the same calls and payloads.
enum class RayDispatchMode { BATCHED, ONE_RAY_AT_A_TIME };

// Which form of a ray-tracing program runs where a program has two: the fast one (the
// default), or the straightforward one it is checked against.
enum class ProgramForm { FAST, STRAIGHTFORWARD };

// The settings a device's commands read when they execute. Change them only while none of
// the device's command lists runs.
struct DeviceSettings {
  RayDispatchMode rayDispatchMode = RayDispatchMode::BATCHED;
  ProgramForm programForm = ProgramForm::FAST;
  // Sees every ray the device's dispatches trace (see ray_observer.h); null: none. The
  // caller keeps it alive while dispatches run.
  RayObserver* rayObserver = nullptr;
  // When set, batched dispatches add to it the time their threads spend inside Embree, in
  // nanoseconds: the monotonic clock read around each batch of rays on its thread, for
  // benchmarks on a quiet machine (where a busy thread's time is its CPU time).
  std::atomic<std::uint64_t>* embreeCpuNanoseconds = nullptr;
  // Closest-hit programs read barycentrics computed again in double precision from the hit
  // triangle (hit_barycentrics.h) instead of Embree's float ones, which on long, thin
  // triangles seen from afar lose most of their bits. Off by default: a program then reads
  // what the ray tracer found, as on hardware, and each hit costs no more (on: about 10 % more
  // dispatch time once shaded hits cast rays); the exact tracer's tests turn it on.
  bool exactBarycentrics = false;
  // Batched dispatches trace the rays of a traceRaysOfPixels call (a tile's camera rays) as
  // one stream of Embree's structure-of-arrays records, written as the rays are taken, where
  // every ray is taken and traceable and all share one call number. Off: each ray as its own
  // RTCRayHit grouped like the rays of any other batch, the reference the stream is checked
  // against; both trace the same rays through the same kernels.
  bool pixelRayStreams = true;
};

enum class RaytracingTier : std::uint32_t { NOT_SUPPORTED = 0, TIER_1_0 = 10, TIER_1_1 = 11 };

// Unset or empty: the device reports its own tier (1.0). Otherwise one of the tiers in
// Direct3D's numbering, "0" (none), "10" or "1.0", "11" or "1.1"; the device reports the
// lower of that and its own.
inline constexpr const char* raytracingTierVariable = "GLOWROOM_SOFTGPU_RAYTRACING_TIER";

// A setting whose value is not one of the accepted ones. The message is one line naming the
// variable, its value and the values accepted.
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tier a value of raytracingTierVariable names; nothing for any other text.
std::optional<RaytracingTier> parseRaytracingTier(std::string_view text);

// The ray-tracing tier the device reports. Throws SettingError for a value of
// raytracingTierVariable that parseRaytracingTier does not accept.
RaytracingTier reportedRaytracingTier();

// Reads every setting once (the ray-tracing tier and the instruction-set path, isa.h), so that a
// program can refuse a bad one before it starts. Throws SettingError.
void checkDeviceSettings();

}  // namespace softgpu
