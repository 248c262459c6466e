#pragma once
// Settings of the software device read from the environment, as software drivers offer them
// for testing: they make the device report less than it can do.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace softgpu {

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

// Reads every setting once (the ray-tracing tier and the instruction-set path, isa.h), so that a program can refuse a bad one before it starts.
// Throws SettingError.
void checkDeviceSettings();

}  // namespace softgpu
