// Linked into the test programs that run again on each instruction-set path: run with
// GLOWROOM_ISA naming a path this processor lacks, such a program ends before its tests with
// status 77, which CTest counts as skipped (SKIP_RETURN_CODE).

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "softgpu/processor/isa.h"

namespace {

const bool pathChecked = [] {
  const char* value = std::getenv(softgpu::isaVariable);
  const std::optional<softgpu::Isa> isa =
      value != nullptr ? softgpu::parseIsa(value) : std::nullopt;
  if (isa && !softgpu::processorHas(*isa)) {
    std::fprintf(stderr, "%s=%s: this processor lacks the path; skipped\n", softgpu::isaVariable,
                 value);
    std::exit(77);
  }
  return true;
}();

}  // namespace
