#pragma once
// What the frame benchmark found at one show time, summarised over its frames as medians.

#include <array>
#include <optional>
#include <vector>

#include "tools/framebench/embree_floor.h"
#include "tools/framebench/ray_classification.h"
#include "tools/framebench/run_header.h"
#include "tools/framebench/show_frames.h"

namespace framebench {

struct StageSummary {
  int frames = 0;
  std::array<double, frameStageCount> cpuMs{};  // median per stage
  std::array<double, frameStageCount> wallMs{};
  double workCpuMs = 0.0;  // median of the frames' sums over all stages
  double workWallMs = 0.0;
  double rasterCpuMs = 0.0;  // median of the frames' sums over the raster stages
  double rasterWallMs = 0.0;
  double pauseBeforeTablesMs = 0.0;
  double pauseAfterWaitMs = 0.0;
  double frameWallMs = 0.0;          // the whole frame, pauses included
  double dispatchEmbreeCpuMs = 0.0;  // median: the ray dispatch's CPU time inside Embree

  double cpu(FrameStage stage) const { return cpuMs[static_cast<std::size_t>(stage)]; }
  double wall(FrameStage stage) const { return wallMs[static_cast<std::size_t>(stage)]; }
};

// `embreeSeconds`: per frame, the dispatch's CPU time inside Embree.
StageSummary summarize(const std::vector<FrameMeasurement>& frames,
                       const std::vector<double>& embreeSeconds);

struct TimeResult {
  float showTime = 0.0f;
  StageSummary bothCores;
  std::optional<StageSummary> oneThread;
  std::optional<RayCounts> rays;
  std::optional<FloorResult> floor;
};

struct BenchResult {
  RunHeader header;
  int threads = 0;
  int framesPerTime = 0;
  std::vector<TimeResult> times;
};

}  // namespace framebench
