// The ray-traced frame of the show's room on both cores: the top-level rebuild and the
// 800 x 600 dispatch (primary rays, nine probes and four cone rays per shaded hit, down to
// the fixed depth), at show times chosen for what the room holds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "show_room.h"
#include "softgpu/raytracing/dispatch_rays.h"

namespace {

using bench::ShowRoom;

ShowRoom& room() {
  static ShowRoom instance;
  return instance;
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Time of the dispatch alone: the table build's pacing pause is not the tracer's. Wall time
// is the benchmark's time; the CPU time of both cores is the counter cpu_ms.
void rayTracedFrame(benchmark::State& state, softgpu::RayDispatchMode mode) {
  const float showTime = static_cast<float>(state.range(0));
  ShowRoom& r = room();
  r.buildFrame(showTime);
  const softgpu::ScopedDeviceSettings settings(*r.gpu.device, {.rayDispatchMode = mode});
  double cpuSeconds = 0.0;
  for (auto _ : state) {
    softgpu::CommandList* list = r.recordDispatch();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    r.submit(list);
    cpuSeconds += processCpuSeconds() - cpuStart;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cpu_ms"] = cpuSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["instances"] = static_cast<double>(raytracing::instanceCount(r.scene));
}

void BM_RayTracedFrame(benchmark::State& state) {
  rayTracedFrame(state, softgpu::RayDispatchMode::BATCHED);
}
void BM_RayTracedFrameOneRayAtATime(benchmark::State& state) {
  rayTracedFrame(state, softgpu::RayDispatchMode::ONE_RAY_AT_A_TIME);
}
BENCHMARK(BM_RayTracedFrame)
    ->Arg(10)
    ->Arg(30)
    ->Arg(50)
    ->Arg(70)
    ->Arg(95)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_RayTracedFrameOneRayAtATime)
    ->Arg(10)
    ->Arg(50)
    ->Arg(70)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_TopLevelRebuild(benchmark::State& state) {
  ShowRoom& r = room();
  for (auto _ : state) {
    r.buildFrame(60.0f);
  }
  state.counters["instances"] = static_cast<double>(raytracing::instanceCount(r.scene));
}
BENCHMARK(BM_TopLevelRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
