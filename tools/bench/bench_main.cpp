// glowroom-bench's entry: the device settings (GLOWROOM_ISA, the ray-tracing tier) are checked
// before any benchmark runs, so a value that is not accepted or a path the processor lacks
// ends the program with one line and status 2, as glowroom and glowroom-capture do, instead
// of an exception escaping a benchmark. The instruction-set path taken goes in the context
// Google Benchmark prints above its table.

#include <benchmark/benchmark.h>

#include <iostream>

#include "softgpu/api/device_settings.h"
#include "softgpu/processor/isa.h"

int main(int argc, char** argv) {
  try {
    softgpu::checkDeviceSettings();
  } catch (const softgpu::SettingError& error) {
    std::cerr << "glowroom-bench: " << error.what() << "\n";
    return 2;
  }
  benchmark::AddCustomContext("instruction_set", softgpu::isaName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
