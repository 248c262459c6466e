/*
 * Decides which ray-tracing tier the device reports, from an environment variable read on each
 * call, and lets a program test its settings up front. An unset or empty variable gives the
 * built-in tier, and unknown text throws SettingError.
 */
#include "softgpu/api/device_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "softgpu/processor/isa.h"

namespace softgpu {
namespace {

constexpr RaytracingTier nativeRaytracingTier = RaytracingTier::TIER_1_0;

struct TierName {
  std::string_view text;
  RaytracingTier tier;
};

constexpr TierName tierNames[] = {
    {"0", RaytracingTier::NOT_SUPPORTED}, {"10", RaytracingTier::TIER_1_0},
    {"1.0", RaytracingTier::TIER_1_0},    {"11", RaytracingTier::TIER_1_1},
    {"1.1", RaytracingTier::TIER_1_1},
};

}  // namespace

std::optional<RaytracingTier> parseRaytracingTier(std::string_view text) {
  for (const TierName& name : tierNames) {
    if (text == name.text) {
      return name.tier;
    }
  }
  return std::nullopt;
}

RaytracingTier reportedRaytracingTier() {
  const char* value = std::getenv(raytracingTierVariable);
  if (value == nullptr || *value == '\0') {
    return nativeRaytracingTier;
  }
  const std::optional<RaytracingTier> tier = parseRaytracingTier(value);
  if (!tier) {
    throw SettingError(std::string(raytracingTierVariable) + "=" + value +
                       " is not accepted: use 0 (no ray tracing), 10 or 1.0 (tier 1.0), 11 or "
                       "1.1 (tier 1.1), or leave it unset");
  }
  // The variable can lower the tier but not raise it: "0" turns ray tracing off, while "1.1" is
  // accepted and still reports tier 1.0.
  return std::min(*tier, nativeRaytracingTier);
}

void checkDeviceSettings() {
  // The returned tier is dropped; the call matters for the exception it may throw.
  reportedRaytracingTier();
  activeIsa();
}

}  // namespace softgpu
