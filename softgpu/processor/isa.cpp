/*
 * Settles which instruction-set path the process runs. activeIsa probes the processor through
 * widestIsa, hands the result to isaForSetting as the upper limit for the environment's value, and
 * keeps the answer in a static. Parsing and naming search one table, so the two directions agree.
 */
#include "softgpu/processor/isa.h"

#include <cstdlib>
#include <string>

#include "softgpu/api/device_settings.h"

namespace softgpu {
namespace {

struct IsaName {
  std::string_view text;
  Isa isa;
};

constexpr IsaName isaNames[] = {
    {"baseline", Isa::BASELINE},
    {"avx2", Isa::AVX2},
    {"avx512", Isa::AVX512},
};

}  // namespace

Isa isaForSetting(const char* value, Isa widest) {
  if (value == nullptr || *value == '\0') {
    return widest;
  }
  const std::optional<Isa> isa = parseIsa(value);
  if (!isa) {
    throw SettingError(std::string(isaVariable) + "=" + value +
                       " is not accepted: use baseline, avx2 or avx512, or leave it unset");
  }
  // Enumerators run narrowest first, so > compares widths: with AVX2 as widest, "avx512" throws
  // and "baseline" passes.
  if (*isa > widest) {
    throw SettingError(std::string(isaVariable) + "=" + value +
                       " is not available on this processor: its widest path is " +
                       isaName(widest));
  }
  return *isa;
}

std::optional<Isa> parseIsa(std::string_view text) {
  for (const IsaName& name : isaNames) {
    if (text == name.text) {
      return name.isa;
    }
  }
  return std::nullopt;
}

const char* isaName(Isa isa) {
  for (const IsaName& name : isaNames) {
    if (name.isa == isa) {
      return name.text.data();
    }
  }
  return "baseline";
}

bool processorHas(Isa isa) {
#if defined(__x86_64__)
  switch (isa) {
    case Isa::AVX512:
      // Requiring AVX2's features as well keeps the paths nested, which the ordering comparisons
      // rely on.
      return __builtin_cpu_supports("avx512f") && processorHas(Isa::AVX2);
    case Isa::AVX2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx") &&
             __builtin_cpu_supports("f16c");
    case Isa::BASELINE:
      break;
  }
  return true;
#else
  return isa == Isa::BASELINE;
#endif
}

Isa widestIsa() {
  for (Isa isa : {Isa::AVX512, Isa::AVX2}) {
    if (processorHas(isa)) {
      return isa;
    }
  }
  return Isa::BASELINE;
}

Isa activeIsa() {
  // Concurrent first callers wait for one initialisation; if it throws, the next call tries again.
  static const Isa isa = isaForSetting(std::getenv(isaVariable), widestIsa());
  return isa;
}

const char* isaName() {
  return isaName(activeIsa());
}

}  // namespace softgpu
