// Google Highway weighed against softgpu's own guarded intrinsics, on the conversion every
// half-float target write goes through: a frame's RGBA floats to half floats. Highway writes
// one kernel for every processor (x86 from SSSE3 to AVX-512, NEON, SVE) and picks the widest
// at run time; softgpu has F16C intrinsics and a portable software form (processor/isa.h).
// Each benchmark also counts the values whose half differs from softgpu's, which must stay 0
// for Highway to be usable: every path gives the same pictures.

// Highway compiles this file once per target it supports, each time in its own namespace.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tools/bench/highway_half_bench.cpp"
#include <hwy/foreach_target.h>  // NOLINT: includes this file again per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace glowroom_bench::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void floatsToHalves(const float* values, hwy::float16_t* halves, std::size_t count) {
  const hn::ScalableTag<float> floats;
  const hn::Rebind<hwy::float16_t, decltype(floats)> halfLanes;
  const std::size_t lanes = hn::Lanes(floats);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::StoreU(hn::DemoteTo(halfLanes, hn::LoadU(floats, values + i)), halfLanes, halves + i);
  }
  for (; i < count; ++i) {
    const hn::CappedTag<float, 1> one;
    const hn::Rebind<hwy::float16_t, decltype(one)> oneHalf;
    hn::StoreU(hn::DemoteTo(oneHalf, hn::LoadU(one, values + i)), oneHalf, halves + i);
  }
}

}  // namespace glowroom_bench::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "softgpu/memory/half.h"
#include "softgpu/processor/isa.h"

namespace glowroom_bench {

HWY_EXPORT(floatsToHalves);

namespace {

constexpr std::size_t frameValues = 800 * 600 * 4;

// A frame's worth of values: every half's value and the midpoints between neighbours (the
// rounding ties), random floats in and beyond the half range, and the special values.
std::vector<float> frameOfValues() {
  std::vector<float> values;
  values.reserve(frameValues);
  for (std::uint32_t half = 0; half < 0x10000; ++half) {
    const float value = softgpu::halfToFloat(static_cast<std::uint16_t>(half));
    values.push_back(value);
    if ((half & 0x7fff) < 0x7bff) {
      const float next = softgpu::halfToFloat(static_cast<std::uint16_t>(half + 1));
      values.push_back(value + (next - value) * 0.5f);
    }
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> range(-70000.0f, 70000.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  while (values.size() < frameValues) {
    values.push_back(values.size() % 2 == 0 ? unit(random) : range(random));
  }
  return values;
}

// Highway's targets by the name the benchmark shows; the widest the processor has comes first.
std::vector<std::int64_t> availableTargets() {
  std::vector<std::int64_t> targets;
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    targets.push_back(target);
  }
  return targets;
}

std::size_t differingHalves(const std::vector<std::uint16_t>& ours,
                            const std::vector<hwy::float16_t>& theirs) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::uint16_t bits = 0;
    std::memcpy(&bits, &theirs[i], sizeof bits);
    differing += bits != ours[i] ? 1 : 0;
  }
  return differing;
}

void BM_FloatsToHalvesOwn(benchmark::State& state) {
  const std::vector<float> values = frameOfValues();
  std::vector<std::uint16_t> halves(values.size());
  for (auto _ : state) {
    softgpu::floatsToHalvesSpan(values.data(), halves.data(), values.size());
    benchmark::DoNotOptimize(halves.data());
  }
  state.SetLabel(std::string("softgpu, ") + softgpu::isaName());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values.size() * 4));
}
BENCHMARK(BM_FloatsToHalvesOwn)->Unit(benchmark::kMicrosecond);

void BM_FloatsToHalvesHighway(benchmark::State& state) {
  const auto target = state.range(0);
  hwy::SetSupportedTargetsForTest(target);
  const std::vector<float> values = frameOfValues();
  std::vector<hwy::float16_t> halves(values.size());
  std::vector<std::uint16_t> ours(values.size());
  softgpu::floatsToHalvesSpan(values.data(), ours.data(), values.size());
  for (auto _ : state) {
    HWY_DYNAMIC_DISPATCH(floatsToHalves)(values.data(), halves.data(), values.size());
    benchmark::DoNotOptimize(halves.data());
  }
  state.counters["differing"] = static_cast<double>(differingHalves(ours, halves));
  state.SetLabel(std::string("Highway, ") + hwy::TargetName(target));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values.size() * 4));
  hwy::SetSupportedTargetsForTest(0);
}
BENCHMARK(BM_FloatsToHalvesHighway)
    ->ArgName("target")
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
      for (const std::int64_t target : availableTargets()) {
        benchmark->Arg(target);
      }
    })
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glowroom_bench

#endif  // HWY_ONCE
