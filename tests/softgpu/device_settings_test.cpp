/*
 * Checks how the ray tracing tier given in an environment variable is read, and what a device then
 * reports. A table of texts tests the parser by itself, without the environment. The other tests
 * set the variable, make a new device and read the tier from its feature options, or expect a
 * SettingError. The variable belongs to the whole process, so the fixture removes it after each
 * test.
 */
#include "softgpu/api/device_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "softgpu/api/device.h"

namespace softgpu {
namespace {

struct TierText {
  const char* name;
  const char* text;
  std::optional<RaytracingTier> tier;  // nothing: refused
};

// The quotes make blanks visible, as in the case " 0".
void PrintTo(const TierText& c, std::ostream* out) {
  *out << c.name << " (\"" << c.text << "\")";
}

class RaytracingTierText : public ::testing::TestWithParam<TierText> {};

TEST_P(RaytracingTierText, IsReadOnlyWhenDocumented) {
  EXPECT_EQ(parseRaytracingTier(GetParam().text), GetParam().tier);
}

// The texts are matched strictly. A lenient number parser such as strtol would skip the blank in "
// 0", stop before the x in "10x" and read "010" as a number, yet all three must be refused.
INSTANTIATE_TEST_SUITE_P(
    Values, RaytracingTierText,
    ::testing::Values(
        TierText{"none", "0", RaytracingTier::NOT_SUPPORTED},
        TierText{"tier10", "10", RaytracingTier::TIER_1_0},
        TierText{"tier1dot0", "1.0", RaytracingTier::TIER_1_0},
        TierText{"tier11", "11", RaytracingTier::TIER_1_1},
        TierText{"tier1dot1", "1.1", RaytracingTier::TIER_1_1},
        TierText{"word", "abc", std::nullopt}, TierText{"otherFraction", "1.5", std::nullopt},
        TierText{"negative", "-1", std::nullopt},
        // wraps to 0 in 32 bits, and to tier 1.0 when read as 4294967306
        TierText{"beyond32Bits", "4294967296", std::nullopt},
        TierText{"wrapsToTen", "4294967306", std::nullopt},
        TierText{"undocumentedNumber", "9", std::nullopt},
        TierText{"leadingBlank", " 0", std::nullopt}, TierText{"trailingText", "10x", std::nullopt},
        TierText{"leadingZero", "010", std::nullopt}, TierText{"hexadecimal", "0xa", std::nullopt}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

class RaytracingTierVariable : public ::testing::Test {
 protected:
  // Also runs after a failed assertion, so a value set by one test cannot change the tier seen by
  // the next.
  void TearDown() override { unsetenv(raytracingTierVariable); }

  // Makes a new device on each call, so a variable changed within a test takes effect. A value
  // that is not accepted leaves this function as a SettingError.
  static RaytracingTier reported() {
    FeatureDataOptions5 options;
    Device().checkFeatureSupport(options);
    return options.raytracingTier;
  }
};

TEST_F(RaytracingTierVariable, UnsetOrEmptyGivesTheDevicesOwnTier) {
  unsetenv(raytracingTierVariable);
  EXPECT_EQ(reported(), RaytracingTier::TIER_1_0);
  // The last argument makes setenv replace an existing value. An empty text must count as unset,
  // not as a value to refuse.
  setenv(raytracingTierVariable, "", 1);
  EXPECT_EQ(reported(), RaytracingTier::TIER_1_0);
  EXPECT_NO_THROW(checkDeviceSettings());
}

TEST_F(RaytracingTierVariable, ReportsTheLowerOfTheSettingAndItsOwnTier) {
  setenv(raytracingTierVariable, "0", 1);
  EXPECT_EQ(reported(), RaytracingTier::NOT_SUPPORTED);
  // The setting can lower the tier but not raise it: 1.1 is asked for, the device's own tier is
  // 1.0, and 1.0 is reported.
  setenv(raytracingTierVariable, "1.1", 1);
  EXPECT_EQ(reported(), RaytracingTier::TIER_1_0);
}

TEST_F(RaytracingTierVariable, AnUnacceptedValueIsRefusedWithOneLineNamingTheValues) {
  setenv(raytracingTierVariable, "4294967296", 1);
  // Caught by hand, not with EXPECT_THROW, because the message is examined. FAIL() covers the case
  // that nothing is thrown.
  try {
    checkDeviceSettings();
    FAIL() << "accepted";
  } catch (const SettingError& error) {
    const std::string message = error.what();
    EXPECT_THAT(message, ::testing::StartsWith("GLOWROOM_SOFTGPU_RAYTRACING_TIER=4294967296 "));
    EXPECT_THAT(message, ::testing::HasSubstr("0 (no ray tracing), 10 or 1.0"));
    EXPECT_THAT(message, ::testing::HasSubstr("11 or 1.1"));
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  // The device refuses the value by itself too, so the error does not depend on
  // checkDeviceSettings() having been called.
  EXPECT_THROW(reported(), SettingError);
}

}  // namespace
}  // namespace softgpu
