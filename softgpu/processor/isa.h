#pragma once
// The widest instruction-set path softgpu's fast paths take, decided once per process: the
// best the processor has, or a narrower one named by GLOWROOM_ISA. Every dispatch point (the
// raster row programs, the samplers, half-float conversion, blending) asks here and never the
// processor, so a test can run every path the machine has; each gives the same pictures.
// Embree makes its own choice of kernels.

#include <optional>
#include <string_view>

namespace softgpu {

// Narrowest first. On x86-64 the baseline is SSE2 (half floats converted in software); avx2
// also takes F16C and AVX; avx512 takes AVX-512F besides. Other processors have only the
// baseline: the portable forms.
enum class Isa { BASELINE, AVX2, AVX512 };

inline constexpr const char* isaVariable = "GLOWROOM_ISA";

// The path a value of isaVariable names ("baseline", "avx2", "avx512"); nothing otherwise.
std::optional<Isa> parseIsa(std::string_view text);

// The name parseIsa reads for `isa`.
const char* isaName(Isa isa);

// Whether this processor can run `isa`'s path.
bool processorHas(Isa isa);

// The widest path this processor has.
Isa widestIsa();

// The path a value of isaVariable chooses on a processor whose widest path is `widest`: that
// widest path for a null or empty value. Throws SettingError (one line naming the variable and
// the value) for a value parseIsa does not accept or a path wider than `widest`.
Isa isaForSetting(const char* value, Isa widest);

// The path every dispatch point takes: isaVariable's value, or widestIsa() when it is unset or
// empty. Decided at the first call; throws as isaForSetting does.
Isa activeIsa();

// The name of activeIsa(), for headers of benchmarks and reports.
const char* isaName();

// Whether the active path is at least `isa`.
inline bool isaAtLeast(Isa isa) {
  return activeIsa() >= isa;
}

// The function for the active path among the forms of one operation.
template <class Function>
Function forActiveIsa(Function baseline, Function avx2, Function avx512) {
  switch (activeIsa()) {
    case Isa::AVX512:
      return avx512;
    case Isa::AVX2:
      return avx2;
    case Isa::BASELINE:
      break;
  }
  return baseline;
}

}  // namespace softgpu
