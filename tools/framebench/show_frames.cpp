#include "tools/framebench/show_frames.h"

#include <algorithm>

#include "platform/clock.h"
#include "show/frame.h"
#include "show/loading_sequence.h"

namespace framebench {
namespace {

constexpr float frameBefore = 1.0f / 60.0f;

double sleptSeconds() {
  return static_cast<double>(platform::sleptNanoseconds()) * 1e-9;
}

// Host work of a part of the frame: its time less the commands it executed and its pause.
void addHostWork(StageTimes& stages, FrameStage stage, const ClockReading& spent,
                 const StageTimes& commands, double pause) {
  const auto i = static_cast<std::size_t>(stage);
  stages.cpuSeconds[i] += spent.cpu - commands.totalCpu();
  stages.wallSeconds[i] += spent.wall - commands.totalWall() - pause;
}

StageTimes difference(const StageTimes& later, const StageTimes& earlier) {
  StageTimes result;
  for (std::size_t i = 0; i < frameStageCount; ++i) {
    result.cpuSeconds[i] = later.cpuSeconds[i] - earlier.cpuSeconds[i];
    result.wallSeconds[i] = later.wallSeconds[i] - earlier.wallSeconds[i];
    result.commands[i] = later.commands[i] - earlier.commands[i];
  }
  return result;
}

}  // namespace

ShowFrames::ShowFrames() {
  gpu::initGpuContext(state_.gpu, surface_);
  show::buildProgressPass(state_.gpu, state_.progressPass);
  show::loadShowState(state_, clock_);
}

// As the capture tool does: the frame before sets the camera key and the time the camera
// reads; the route moves on by at most one key per frame, so it first catches up.
void ShowFrames::prepareFrame(float showTime) {
  previousTime_ = std::max(0.0f, showTime - frameBefore);
  for (std::size_t key = 0; key < state_.camera.keys.size(); ++key) {
    show::evaluateCamera(state_.camera, previousTime_);
  }
  state_.frameLists.clear();
  gpu::resetFrameAllocator(state_.gpu);
}

bool ShowFrames::renderFrame(float showTime) {
  prepareFrame(showTime);
  const bool drawn = show::recordFrame(state_, previousTime_, showTime);
  show::finishFrame(state_, drawn);
  return drawn;
}

FrameMeasurement ShowFrames::renderMeasured(float showTime) {
  prepareFrame(showTime);
  StageRecorder recorder;
  const ScopedCommandObserver observing(recorder);
  FrameMeasurement frame;

  const ClockReading start = ClockReading::now();
  const double sleptAtStart = sleptSeconds();
  frame.drawn = show::recordFrame(state_, previousTime_, showTime);
  const ClockReading recorded = ClockReading::now();
  const double sleptWhileRecording = sleptSeconds() - sleptAtStart;
  const StageTimes commandsWhileRecording = recorder.times();

  show::finishFrame(state_, frame.drawn);
  const ClockReading finished = ClockReading::now();
  const double sleptWhileFinishing = sleptSeconds() - sleptAtStart - sleptWhileRecording;

  frame.stages = recorder.times();
  addHostWork(frame.stages, FrameStage::TOP_LEVEL_AND_RECORDING, recorded - start,
              commandsWhileRecording, sleptWhileRecording);
  addHostWork(frame.stages, FrameStage::PRESENTATION, finished - recorded,
              difference(recorder.times(), commandsWhileRecording), sleptWhileFinishing);
  frame.pauseBeforeTables = sleptWhileRecording;
  frame.pauseAfterWait = sleptWhileFinishing;
  frame.whole = finished - start;
  return frame;
}

std::vector<RecordedRay> ShowFrames::renderRecordingRays(float showTime) {
  RayRecorder recorder;
  {
    const ScopedRayObserver observing(recorder);
    renderFrame(showTime);
  }
  return recorder.takeRays();
}

}  // namespace framebench
