#include "tools/framebench/frame_summary.h"

namespace framebench {
namespace {

constexpr double milliseconds = 1e3;

template <class Value>
double medianMs(const std::vector<FrameMeasurement>& frames, Value value) {
  std::vector<double> values;
  values.reserve(frames.size());
  for (const FrameMeasurement& frame : frames) {
    values.push_back(value(frame) * milliseconds);
  }
  return median(values);
}

double rasterSum(const std::array<double, frameStageCount>& seconds) {
  double sum = 0.0;
  for (const FrameStage stage : rasterStages) {
    sum += seconds[static_cast<std::size_t>(stage)];
  }
  return sum;
}

}  // namespace

StageSummary summarize(const std::vector<FrameMeasurement>& frames) {
  StageSummary summary;
  summary.frames = static_cast<int>(frames.size());
  for (std::size_t i = 0; i < frameStageCount; ++i) {
    summary.cpuMs[i] = medianMs(frames, [i](const auto& f) { return f.stages.cpuSeconds[i]; });
    summary.wallMs[i] = medianMs(frames, [i](const auto& f) { return f.stages.wallSeconds[i]; });
  }
  summary.workCpuMs = medianMs(frames, [](const auto& f) { return f.stages.totalCpu(); });
  summary.workWallMs = medianMs(frames, [](const auto& f) { return f.stages.totalWall(); });
  summary.rasterCpuMs =
      medianMs(frames, [](const auto& f) { return rasterSum(f.stages.cpuSeconds); });
  summary.rasterWallMs =
      medianMs(frames, [](const auto& f) { return rasterSum(f.stages.wallSeconds); });
  summary.pauseBeforeTablesMs = medianMs(frames, [](const auto& f) { return f.pauseBeforeTables; });
  summary.pauseAfterWaitMs = medianMs(frames, [](const auto& f) { return f.pauseAfterWait; });
  summary.frameWallMs = medianMs(frames, [](const auto& f) { return f.whole.wall; });
  return summary;
}

}  // namespace framebench
