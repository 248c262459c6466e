// The root-signature parser on any text: it parses it or refuses it with a
// RootSignatureSyntaxError, and a description it parses holds only values the language
// names.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "softgpu/shading/root_signature_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace softgpu;

// Gives the number behind an enum, so that a value without an enumerator can be tested too.
template <typename Enum>
std::uint32_t value(Enum e) {
  return static_cast<std::uint32_t>(e);
}

// Has no default label: a value outside the listed enumerators leaves the switch and returns
// false.
bool knownFilter(Filter filter) {
  switch (filter) {
    case Filter::MIN_MAG_MIP_POINT:
    case Filter::MIN_MAG_POINT_MIP_LINEAR:
    case Filter::MIN_MAG_LINEAR_MIP_POINT:
    case Filter::MIN_MAG_MIP_LINEAR:
    case Filter::ANISOTROPIC:
      return true;
  }
  return false;
}

bool knownAddress(TextureAddressMode mode) {
  return value(mode) >= 1 && value(mode) <= 5;
}

void checkSampler(const StaticSamplerDesc& sampler) {
  FUZZ_CHECK(knownFilter(sampler.filter));
  FUZZ_CHECK(knownAddress(sampler.addressU) && knownAddress(sampler.addressV) &&
             knownAddress(sampler.addressW));
  FUZZ_CHECK(value(sampler.comparisonFunc) >= 1 && value(sampler.comparisonFunc) <= 8);
  FUZZ_CHECK(value(sampler.borderColor) <= 2);
  FUZZ_CHECK(value(sampler.shaderVisibility) <= 5);
}

void checkParameter(const RootParameter& parameter) {
  FUZZ_CHECK(value(parameter.parameterType) <= 4);
  FUZZ_CHECK(value(parameter.shaderVisibility) <= 5);
  // Ranges belong to descriptor tables alone: a parameter of another type must leave the list
  // empty, and a table must hold at least one.
  if (parameter.parameterType != RootParameterType::DESCRIPTOR_TABLE) {
    FUZZ_CHECK(parameter.ranges.empty());
    return;
  }
  FUZZ_CHECK(!parameter.ranges.empty());
  for (const DescriptorRange& range : parameter.ranges) {
    FUZZ_CHECK(value(range.rangeType) <= 3);
    // Only the lower bound is checked; a large count is accepted.
    FUZZ_CHECK(range.numDescriptors >= 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view borrows the fuzzer's bytes with no terminating zero, so the parser has to stop at
  // size.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RootSignatureDesc desc;
  try {
    // Only the syntax error counts as a refusal; another exception type would escape and end the
    // run as a crash.
    desc = parseRootSignature(text);
  } catch (const RootSignatureSyntaxError&) {
    return 0;
  }
  // The low eight bits. A flags word of 0x101 would leave 0x100 after the masking and fail.
  constexpr std::uint32_t knownFlags = 0xff;
  FUZZ_CHECK((value(desc.flags) & ~knownFlags) == 0);
  for (const RootParameter& parameter : desc.parameters) {
    checkParameter(parameter);
  }
  for (const StaticSamplerDesc& sampler : desc.staticSamplers) {
    checkSampler(sampler);
  }
  return 0;
}
