#pragma once
// Reads the root-signature language that an HLSL text declares in its RootSignature
// attribute, for example "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),
// DescriptorTable(SRV(t0, numDescriptors = unbounded)),StaticSampler(s0, filter =
// FILTER_MIN_MAG_MIP_POINT)". Omitted fields take the language's defaults.

#include <stdexcept>
#include <string_view>

#include "softgpu/api/root_signature_desc.h"

namespace softgpu {

class RootSignatureSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RootSignatureSyntaxError naming the offending text.
RootSignatureDesc parseRootSignature(std::string_view text);

}  // namespace softgpu
