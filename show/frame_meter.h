#pragma once
// Where one frame's time goes: the CPU and wall time of every command the frame executes,
// added up by stage, the host work around them, and the frame's pauses apart. The show's
// frame-rate readout and the frame benchmark measure frames with it.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "show/frame_stages.h"
#include "softgpu/commands/command_observer.h"

namespace show {

// Process CPU time, which counts the work of every thread up to the moment of reading and
// stays steady on a shared machine, and wall time, both in seconds.
struct ClockReading {
  double cpu = 0.0;
  double wall = 0.0;

  static ClockReading now();
  ClockReading operator-(const ClockReading& earlier) const {
    return {cpu - earlier.cpu, wall - earlier.wall};
  }
};

// The median of the values (the mean of the middle two for an even count); 0 when empty.
double median(std::vector<double> values);

struct StageTimes {
  std::array<double, frameStageCount> cpuSeconds{};
  std::array<double, frameStageCount> wallSeconds{};
  std::array<std::uint32_t, frameStageCount> commands{};  // how many commands each got

  double cpu(FrameStage stage) const { return cpuSeconds[static_cast<std::size_t>(stage)]; }
  double wall(FrameStage stage) const { return wallSeconds[static_cast<std::size_t>(stage)]; }
  void add(FrameStage stage, double cpu, double wall);
  double totalCpu() const;
  double totalWall() const;
};

struct FrameMeasurement {
  StageTimes stages;               // the work: commands by their stage, host work
  double pauseBeforeTables = 0.0;  // wall seconds slept while the frame was recorded
  double pauseAfterWait = 0.0;     // wall seconds slept after the wait for the GPU
  ClockReading whole;              // the frame, pauses included
  bool drawn = false;
  float showTime = 0.0f;  // the show time the frame ends at
};

// The median over the frames of value(frame), which gives seconds, in milliseconds.
template <class Value>
double medianMilliseconds(const std::vector<FrameMeasurement>& frames, Value value) {
  std::vector<double> values;
  values.reserve(frames.size());
  for (const FrameMeasurement& frame : frames) {
    values.push_back(value(frame) * 1e3);
  }
  return median(std::move(values));
}

// Measures one frame at a time: start() before the frame is recorded, recorded() once its
// lists are recorded, finish() once they ran and the frame was presented. Host work while
// recording counts as TOP_LEVEL_AND_RECORDING, host work after it as PRESENTATION. The
// meter is the device's command observer for as long as it lives.
class FrameMeter final : public softgpu::CommandObserver {
 public:
  FrameMeter();
  ~FrameMeter() override;
  FrameMeter(const FrameMeter&) = delete;
  FrameMeter& operator=(const FrameMeter&) = delete;

  void start();
  void recorded(bool drawn);
  FrameMeasurement finish();

  void observe(const softgpu::ObservedCommand& command) override;
  softgpu::CommandTiming timing() const override { return softgpu::CommandTiming::IN_RUNS; }

 private:
  StageTimes commands_;
  StageTimes commandsWhileRecording_;
  ClockReading started_;
  ClockReading recorded_;
  double sleptAtStart_ = 0.0;
  double sleptWhileRecording_ = 0.0;
  bool drawn_ = false;
};

}  // namespace show
