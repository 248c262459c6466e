/*
 * Reduces the measured frames of one show time to one median per timing, turning seconds into
 * milliseconds. Sums over stages are formed inside each frame before the median is taken, so the
 * work and raster figures need not equal the sum of the stage medians.
 */
#include "tools/framebench/frame_summary.h"

namespace framebench {
namespace {

double rasterSum(const std::array<double, frameStageCount>& seconds) {
  double sum = 0.0;
  for (const FrameStage stage : rasterStages) {
    sum += seconds[static_cast<std::size_t>(stage)];
  }
  return sum;
}

}  // namespace

StageSummary summarize(const std::vector<FrameMeasurement>& frames,
                       const std::vector<double>& embreeSeconds) {
  StageSummary summary;
  summary.frames = static_cast<int>(frames.size());
  for (std::size_t i = 0; i < frameStageCount; ++i) {
    summary.cpuMs[i] =
        medianMilliseconds(frames, [i](const auto& f) { return f.stages.cpuSeconds[i]; });
    summary.wallMs[i] =
        medianMilliseconds(frames, [i](const auto& f) { return f.stages.wallSeconds[i]; });
  }
  // With three frames of two stages, 1+5, 2+1 and 9+2 ms, the stage medians are 2 and 2, but the
  // frame sums 6, 3 and 11 give 6.
  summary.workCpuMs = medianMilliseconds(frames, [](const auto& f) { return f.stages.totalCpu(); });
  summary.workWallMs =
      medianMilliseconds(frames, [](const auto& f) { return f.stages.totalWall(); });
  summary.rasterCpuMs =
      medianMilliseconds(frames, [](const auto& f) { return rasterSum(f.stages.cpuSeconds); });
  summary.rasterWallMs =
      medianMilliseconds(frames, [](const auto& f) { return rasterSum(f.stages.wallSeconds); });
  summary.pauseBeforeTablesMs =
      medianMilliseconds(frames, [](const auto& f) { return f.pauseBeforeTables; });
  summary.pauseAfterWaitMs =
      medianMilliseconds(frames, [](const auto& f) { return f.pauseAfterWait; });
  summary.frameWallMs = medianMilliseconds(frames, [](const auto& f) { return f.whole.wall; });
  // An empty list gives 0 without a median being asked for; a median of 0.012 s becomes 12 ms.
  summary.dispatchEmbreeCpuMs = embreeSeconds.empty() ? 0.0 : median(embreeSeconds) * 1e3;
  return summary;
}

}  // namespace framebench
