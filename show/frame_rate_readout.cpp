/*
 * Turns a batch of measured frames into one line of text. add() gathers frames until the period
 * has run out, then passes them to formatReadout(), which takes the median of each stage group
 * through groupSum(), and starts the next batch from the current time and show time. The batch,
 * its start time and its starting show time change together, so consecutive lines join without a
 * gap.
 */
#include "show/frame_rate_readout.h"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace show {
namespace {

struct StageGroup {
  const char* label;
  std::initializer_list<FrameStage> stages;
};

// The host work of recording the frame counts with the ray dispatch: its largest part is
// the top-level build. A command of an unknown list (none in a show frame) counts nowhere.
const std::array<StageGroup, 4> stageGroups = {{
    {"2D passes",
     {FrameStage::LINE_GRID, FrameStage::CIRCLES, FrameStage::TEXTS_AND_BOX,
      FrameStage::CLEARS_AND_SPRITE}},
    {"ray dispatch",
     {FrameStage::TOP_LEVEL_AND_RECORDING, FrameStage::RAY_DISPATCH, FrameStage::COPIES}},
    {"composite", {FrameStage::COMPOSITE}},
    {"presentation", {FrameStage::PRESENTATION}},
}};

double groupSum(const std::array<double, frameStageCount>& seconds, const StageGroup& group) {
  double sum = 0.0;
  for (const FrameStage stage : group.stages) {
    sum += seconds[static_cast<std::size_t>(stage)];
  }
  return sum;
}

}  // namespace

std::string formatReadout(const std::vector<FrameMeasurement>& frames, double seconds,
                          float showTimeBefore) {
  // Divides by the time that really passed, not the nominal period: 45 frames in 1.5 s give 30.0
  // fps. A zero or negative span gives 0.
  const double fps = seconds > 0.0 ? static_cast<double>(frames.size()) / seconds : 0.0;
  const double showTimeAfter = frames.empty() ? showTimeBefore : frames.back().showTime;
  char text[160];
  std::snprintf(text, sizeof text,
                "glowroom: show time %.2f-%.2f s; %.1f fps; median frame work, CPU-ms (wall-ms):",
                static_cast<double>(showTimeBefore), showTimeAfter, fps);
  std::string line = text;
  for (std::size_t i = 0; i < stageGroups.size(); ++i) {
    const StageGroup& group = stageGroups[i];
    // Stages are summed within a frame before the median is taken, so a group's figure is the
    // median of real frame totals, and the groups need not add up to the median of whole frames.
    const double cpu = medianMilliseconds(
        frames, [&](const auto& f) { return groupSum(f.stages.cpuSeconds, group); });
    const double wall = medianMilliseconds(
        frames, [&](const auto& f) { return groupSum(f.stages.wallSeconds, group); });
    std::snprintf(text, sizeof text, "%s %s %.1f (%.1f)", i > 0 ? "," : "", group.label, cpu, wall);
    line += text;
  }
  const double pauses = medianMilliseconds(
      frames, [](const auto& f) { return f.pauseBeforeTables + f.pauseAfterWait; });
  std::snprintf(text, sizeof text, "; pauses %.1f ms", pauses);
  return line + text;
}

FrameRateReadout::FrameRateReadout(double periodStart, double periodSeconds)
    : periodStart_(periodStart), periodSeconds_(periodSeconds) {}

std::optional<std::string> FrameRateReadout::add(const FrameMeasurement& frame, double now) {
  frames_.push_back(frame);
  if (now - periodStart_ < periodSeconds_) {
    return std::nullopt;
  }
  std::string line = formatReadout(frames_, now - periodStart_, showTimeBefore_);
  // Must be read before clear(); frames_ holds at least the frame just added, so back() is valid.
  showTimeBefore_ = frames_.back().showTime;
  frames_.clear();
  periodStart_ = now;
  return line;
}

}  // namespace show
