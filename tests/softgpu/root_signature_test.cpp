// The root-signature language: parsing with the language's defaults, and the lookup of a
// register in the parsed layout.

#include <gtest/gtest.h>

#include "softgpu/api/root_signature.h"
#include "softgpu/shading/root_signature_parser.h"

namespace {

using softgpu::DescriptorRangeType;
using softgpu::parseRootSignature;
using softgpu::RegisterType;
using softgpu::RootBinding;
using softgpu::RootParameterType;

// The blank after the last item must be skipped, not read as the start of another item. The string
// leaves many fields out, so several checks pin values that the parser fills in itself.
TEST(RootSignatureParser, SpriteStringWithTrailingBlank) {
  const auto desc = parseRootSignature(
      "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),CBV(b1),DescriptorTable(SRV(t0)),"
      "StaticSampler(s0) ");
  EXPECT_EQ(desc.flags, softgpu::RootSignatureFlags::ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
  ASSERT_EQ(desc.parameters.size(), 3u);
  EXPECT_EQ(desc.parameters[0].parameterType, RootParameterType::CBV);
  EXPECT_EQ(desc.parameters[1].descriptor.shaderRegister, 1u);
  // These size checks are ASSERTs because the lines after them index into the vectors; going on
  // after a wrong size would read past the end.
  ASSERT_EQ(desc.parameters[2].ranges.size(), 1u);
  EXPECT_EQ(desc.parameters[2].ranges[0].rangeType, DescriptorRangeType::SRV);
  // SRV(t0) gives no numDescriptors, so this 1 is the default.
  EXPECT_EQ(desc.parameters[2].ranges[0].numDescriptors, 1u);
  ASSERT_EQ(desc.staticSamplers.size(), 1u);
  // StaticSampler(s0) names just a register, so the values checked below are defaults.
  const auto& sampler = desc.staticSamplers[0];
  EXPECT_EQ(sampler.filter, softgpu::Filter::ANISOTROPIC);
  EXPECT_EQ(sampler.addressU, softgpu::TextureAddressMode::WRAP);
  EXPECT_EQ(sampler.addressV, softgpu::TextureAddressMode::WRAP);
  EXPECT_EQ(sampler.addressW, softgpu::TextureAddressMode::WRAP);
  EXPECT_EQ(sampler.maxAnisotropy, 16u);
  EXPECT_EQ(sampler.comparisonFunc, softgpu::ComparisonFunc::LESS_EQUAL);
  EXPECT_EQ(sampler.borderColor, softgpu::StaticBorderColor::OPAQUE_WHITE);
}

// The string mixes named fields with and without blanks around the equals sign, two flags joined
// by a bar, and explicit values in place of defaults.
TEST(RootSignatureParser, NamedFieldsAndUnboundedRanges) {
  const auto desc = parseRootSignature(
      "RootFlags(LOCAL_ROOT_SIGNATURE | DENY_PIXEL_SHADER_ROOT_ACCESS),"
      "DescriptorTable(SRV(t0, numDescriptors = unbounded, space = 1), "
      "UAV(u2, numDescriptors=3, offset=10), visibility=SHADER_VISIBILITY_PIXEL),"
      "RootConstants(num32BitConstants=4, b3),"
      "StaticSampler(s1, filter = FILTER_MIN_MAG_MIP_POINT, addressU = TEXTURE_ADDRESS_CLAMP,"
      " maxAnisotropy = 4, maxLOD = 2.5, space = 2)");
  EXPECT_EQ(desc.flags, softgpu::RootSignatureFlags::LOCAL_ROOT_SIGNATURE |
                            softgpu::RootSignatureFlags::DENY_PIXEL_SHADER_ROOT_ACCESS);
  ASSERT_EQ(desc.parameters.size(), 2u);
  const auto& table = desc.parameters[0];
  EXPECT_EQ(table.shaderVisibility, softgpu::ShaderVisibility::PIXEL);
  ASSERT_EQ(table.ranges.size(), 2u);
  EXPECT_EQ(table.ranges[0].numDescriptors, softgpu::UNBOUNDED_DESCRIPTORS);
  EXPECT_EQ(table.ranges[0].registerSpace, 1u);
  EXPECT_EQ(table.ranges[1].offsetInDescriptorsFromTableStart, 10u);
  // num32BitConstants stands before b3 in the string, so the register must be accepted even when
  // it is not the first argument.
  EXPECT_EQ(desc.parameters[1].constants.num32BitValues, 4u);
  EXPECT_EQ(desc.parameters[1].constants.shaderRegister, 3u);
  // at(0) throws if the sampler is absent, and gtest reports that as a failure, so no size check
  // is needed first.
  const auto& sampler = desc.staticSamplers.at(0);
  EXPECT_EQ(sampler.filter, softgpu::Filter::MIN_MAG_MIP_POINT);
  EXPECT_EQ(sampler.addressU, softgpu::TextureAddressMode::CLAMP);
  // Only addressU was given. Setting it to CLAMP must not carry over to V, which keeps its default
  // of WRAP.
  EXPECT_EQ(sampler.addressV, softgpu::TextureAddressMode::WRAP);
  EXPECT_EQ(sampler.maxAnisotropy, 4u);
  EXPECT_FLOAT_EQ(sampler.maxLOD, 2.5f);
  EXPECT_EQ(sampler.registerSpace, 2u);
}

class RootSignatureSyntax : public ::testing::TestWithParam<const char*> {};

// The type of the exception is what counts here; the message text is not compared.
TEST_P(RootSignatureSyntax, IsRejectedWithAMessage) {
  EXPECT_THROW(parseRootSignature(GetParam()), softgpu::RootSignatureSyntaxError);
}

// The strings cover a wrong register letter, unknown names, a missing bracket, an empty item, bad
// counts and a table without ranges. The last one overflows: t4294967295 is the highest 32-bit
// register number, so a second descriptor would need a register that does not exist.
INSTANTIATE_TEST_SUITE_P(Malformed, RootSignatureSyntax,
                         ::testing::Values("CBV(t0)", "Bogus(b0)", "CBV(b0", "CBV(b0, colour=1)",
                                           "RootFlags(NOT_A_FLAG)", "CBV(b0),,CBV(b1)",
                                           "DescriptorTable(SRV(t0, numDescriptors=many))",
                                           "StaticSampler(s0, filter=FILTER_NONE)",
                                           "DescriptorTable(SRV(t0, numDescriptors=0))",
                                           "DescriptorTable(visibility=SHADER_VISIBILITY_ALL)",
                                           "DescriptorTable(SRV(t4294967295, numDescriptors=2))"));

TEST(RootSignatureLookup, FindsEachKindOfBinding) {
  const softgpu::RootSignature rootSignature(parseRootSignature(
      "CBV(b0),DescriptorTable(SRV(t0, numDescriptors=2), SRV(t4, numDescriptors=unbounded)),"
      "StaticSampler(s0)"));
  // The last three fields matter for table bindings alone; rows of another kind fill them with
  // zeros that are not compared.
  struct Case {
    softgpu::ShaderRegister shaderRegister;
    RootBinding::Kind kind;
    std::uint32_t parameter;
    std::uint32_t tableOffset;
    std::uint32_t descriptorsInRange;
  };
  // Table offsets run on from one range to the next. The first range holds t0 and t1, so t1 is at
  // offset 1 with 1 descriptor left from there on, and t4 starts the second range at offset 2 and
  // stays unbounded. t2 falls in the gap between the ranges and finds nothing.
  const Case cases[] = {
      {{RegisterType::CONSTANT_BUFFER, 0}, RootBinding::Kind::ROOT_DESCRIPTOR, 0, 0, 0},
      {{RegisterType::SHADER_RESOURCE, 1}, RootBinding::Kind::TABLE, 1, 1, 1},
      {{RegisterType::SHADER_RESOURCE, 4},
       RootBinding::Kind::TABLE,
       1,
       2,
       softgpu::UNBOUNDED_DESCRIPTORS},
      {{RegisterType::SHADER_RESOURCE, 2}, RootBinding::Kind::NONE, 0, 0, 0},
      {{RegisterType::CONSTANT_BUFFER, 1}, RootBinding::Kind::NONE, 0, 0, 0},
      {{RegisterType::SAMPLER, 0}, RootBinding::Kind::STATIC_SAMPLER, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RootBinding found = rootSignature.find(c.shaderRegister);
    // Names the register in a failure message, since the rows share the same check lines.
    SCOPED_TRACE(softgpu::registerName(c.shaderRegister));
    EXPECT_EQ(found.kind, c.kind);
    if (found.kind == RootBinding::Kind::TABLE) {
      EXPECT_EQ(found.parameterIndex, c.parameter);
      EXPECT_EQ(found.tableOffset, c.tableOffset);
      EXPECT_EQ(found.descriptorsInRange, c.descriptorsInRange);
    }
  }
}

}  // namespace
