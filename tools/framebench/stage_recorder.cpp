/*
 * Files each observed command under a stage chosen from its list name and description, and sums
 * its times there; totals are computed on request.
 */
#include "tools/framebench/stage_recorder.h"

#include <numeric>

namespace framebench {

void StageTimes::add(FrameStage stage, double cpu, double wall) {
  // The stage indexes all three arrays unchecked, so its value must be below frameStageCount.
  const auto i = static_cast<std::size_t>(stage);
  cpuSeconds[i] += cpu;
  wallSeconds[i] += wall;
  ++commands[i];
}

double StageTimes::totalCpu() const {
  return std::accumulate(cpuSeconds.begin(), cpuSeconds.end(), 0.0);
}

double StageTimes::totalWall() const {
  return std::accumulate(wallSeconds.begin(), wallSeconds.end(), 0.0);
}

void StageRecorder::observe(const softgpu::ObservedCommand& command) {
  times_.add(stageOfCommand(command.listName, command.description), command.cpuSeconds,
             command.wallSeconds);
}

}  // namespace framebench
