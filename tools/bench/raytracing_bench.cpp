// The ray-traced frame of the show's room on both cores: the top-level rebuild and the
// 800 x 600 dispatch (primary rays, nine probes and four cone rays per shaded hit, down to
// the fixed depth), at show times chosen for what the room holds.

#include <benchmark/benchmark.h>

#include <chrono>

#include "show_room.h"

namespace {

using bench::ShowRoom;

ShowRoom& room() {
  static ShowRoom instance;
  return instance;
}

// Time of the dispatch alone: the table build's pacing pause is not the tracer's.
void BM_RayTracedFrame(benchmark::State& state) {
  const float showTime = static_cast<float>(state.range(0));
  ShowRoom& r = room();
  r.buildFrame(showTime);
  for (auto _ : state) {
    softgpu::CommandList* list = r.recordDispatch();
    const auto start = std::chrono::steady_clock::now();
    r.submit(list);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["instances"] = static_cast<double>(raytracing::instanceCount(r.scene));
}
BENCHMARK(BM_RayTracedFrame)
    ->Arg(5)
    ->Arg(60)
    ->Arg(90)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_TopLevelRebuild(benchmark::State& state) {
  ShowRoom& r = room();
  for (auto _ : state) {
    r.buildFrame(60.0f);
  }
  state.counters["instances"] = static_cast<double>(raytracing::instanceCount(r.scene));
}
BENCHMARK(BM_TopLevelRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
