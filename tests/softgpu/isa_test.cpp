/*
 * Checks how the text of GLOWROOM_ISA and a processor's widest path together decide which path is
 * taken. Both go to isaForSetting as arguments, so the table can pose processors other than the
 * one running the tests. The last two tests leave the table: one takes each path's name back
 * through parseIsa, the other asks the real processor.
 */
#include "softgpu/processor/isa.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "softgpu/api/device_settings.h"

namespace softgpu {
namespace {

struct IsaSettingCase {
  const char* name;
  const char* value;          // of GLOWROOM_ISA; null: unset
  Isa widest;                 // the processor's widest path
  std::optional<Isa> chosen;  // nothing: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IsaSettingCase.
void PrintTo(const IsaSettingCase& c, std::ostream* out) {
  *out << c.name;
}

class IsaSetting : public ::testing::TestWithParam<IsaSettingCase> {};

TEST_P(IsaSetting, ChoosesTheNamedPathOrRefusesInOneLine) {
  const IsaSettingCase& c = GetParam();
  if (c.chosen) {
    EXPECT_EQ(isaForSetting(c.value, c.widest), *c.chosen);
    return;
  }
  try {
    isaForSetting(c.value, c.widest);
    FAIL() << "accepted";
  } catch (const SettingError& error) {
    const std::string message = error.what();
    // A refused case needs a non-null value, as it is appended to a string here. The blank after
    // it shows the value is quoted whole: "avx2 " must give two blanks.
    EXPECT_THAT(message, ::testing::StartsWith(std::string("GLOWROOM_ISA=") + c.value + " "));
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// Each case's name becomes part of a test name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, IsaSetting,
    ::testing::Values(
        IsaSettingCase{"unsetTakesTheWidest", nullptr, Isa::AVX2, Isa::AVX2},
        IsaSettingCase{"emptyTakesTheWidest", "", Isa::AVX512, Isa::AVX512},
        IsaSettingCase{"baselineOnAnyProcessor", "baseline", Isa::BASELINE, Isa::BASELINE},
        IsaSettingCase{"narrowerThanTheProcessor", "avx2", Isa::AVX512, Isa::AVX2},
        IsaSettingCase{"theWidest", "avx512", Isa::AVX512, Isa::AVX512},
        IsaSettingCase{"widerThanTheProcessor", "avx512", Isa::AVX2, std::nullopt},
        IsaSettingCase{"x86PathOnAPortableProcessor", "avx2", Isa::BASELINE, std::nullopt},
        IsaSettingCase{"notAPath", "sse4", Isa::AVX512, std::nullopt},
        IsaSettingCase{"capitals", "AVX2", Isa::AVX512, std::nullopt},
        IsaSettingCase{"trailingBlank", "avx2 ", Isa::AVX512, std::nullopt}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(IsaNames, ReadBackAsTheirPath) {
  for (Isa isa : {Isa::BASELINE, Isa::AVX2, Isa::AVX512}) {
    EXPECT_EQ(parseIsa(isaName(isa)), isa);
  }
}

TEST(ActiveIsa, IsAPathTheProcessorHas) {
  EXPECT_TRUE(processorHas(activeIsa()));
  EXPECT_TRUE(processorHas(Isa::BASELINE));
  // Compares the enumerators themselves, so it relies on Isa running from narrowest to widest.
  EXPECT_LE(activeIsa(), widestIsa());
#if !defined(__x86_64__)
  EXPECT_EQ(widestIsa(), Isa::BASELINE);
#endif
}

}  // namespace
}  // namespace softgpu
