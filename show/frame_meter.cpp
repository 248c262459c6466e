/*
 * Splits a frame's time into stages from clock readings at three points and the commands reported
 * in between. observe() adds each reported command to commands_; start() empties that sum,
 * recorded() keeps a copy of it as the boundary, and finish() subtracts command time and sleep
 * from the clock spans, so that what remains is host work. The calls must come in the order
 * start(), recorded(), finish(), since each relies on what the one before stored.
 */
#include "show/frame_meter.h"

#include <time.h>

#include <algorithm>
#include <numeric>

#include "platform/clock.h"
#include "platform/process_cpu_clock.h"

namespace show {
namespace {

double readClock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double sleptSeconds() {
  return static_cast<double>(platform::sleptNanoseconds()) * 1e-9;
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

// Host work of a part of the frame: its time less the commands it executed and its pause.
void addHostWork(StageTimes& stages, FrameStage stage, const ClockReading& spent,
                 const StageTimes& commands, double pause) {
  // Adds rather than assigns, because the stage may already hold commands, such as the top-level
  // build. With 10 ms of wall time spent, 6 ms of it in commands and 1 ms asleep, the stage gains
  // 3 ms. The pause comes off wall time alone, as a sleeping thread uses no CPU time.
  const auto i = static_cast<std::size_t>(stage);
  stages.cpuSeconds[i] += spent.cpu - commands.totalCpu();
  stages.wallSeconds[i] += spent.wall - commands.totalWall() - pause;
}

}  // namespace

ClockReading ClockReading::now() {
  return {platform::processCpuSeconds(), readClock(CLOCK_MONOTONIC)};
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  // Four values give middle 2, so elements 1 and 2 are averaged; five also give 2, the median
  // itself.
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void StageTimes::add(FrameStage stage, double cpu, double wall) {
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

FrameMeter::FrameMeter() {
  softgpu::setCommandObserver(this);
}

FrameMeter::~FrameMeter() {
  softgpu::setCommandObserver(nullptr);
}

void FrameMeter::start() {
  commands_ = {};
  started_ = ClockReading::now();
  sleptAtStart_ = sleptSeconds();
}

void FrameMeter::recorded(bool drawn) {
  recorded_ = ClockReading::now();
  sleptWhileRecording_ = sleptSeconds() - sleptAtStart_;
  commandsWhileRecording_ = commands_;
  drawn_ = drawn;
}

FrameMeasurement FrameMeter::finish() {
  const ClockReading finished = ClockReading::now();
  // Slept time is a running total: with 2.0 s at start(), 2.1 s at recorded() and 2.4 s now, this
  // gives 0.4 - 0.1 = 0.3 s.
  const double sleptWhileFinishing = sleptSeconds() - sleptAtStart_ - sleptWhileRecording_;
  FrameMeasurement frame;
  // Works on a copy: commands_ must stay free of host work, or the difference below would take the
  // recording's share off the presentation as well.
  frame.stages = commands_;
  addHostWork(frame.stages, FrameStage::TOP_LEVEL_AND_RECORDING, recorded_ - started_,
              commandsWhileRecording_, sleptWhileRecording_);
  addHostWork(frame.stages, FrameStage::PRESENTATION, finished - recorded_,
              difference(commands_, commandsWhileRecording_), sleptWhileFinishing);
  frame.pauseBeforeTables = sleptWhileRecording_;
  frame.pauseAfterWait = sleptWhileFinishing;
  frame.whole = finished - started_;
  frame.drawn = drawn_;
  return frame;
}

void FrameMeter::observe(const softgpu::ObservedCommand& command) {
  commands_.add(stageOfCommand(command.listName, command.description), command.cpuSeconds,
                command.wallSeconds);
}

}  // namespace show
