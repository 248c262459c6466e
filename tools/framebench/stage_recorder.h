#pragma once
// Adds the CPU and wall time of every executed command to the stage it belongs to.

#include <array>
#include <cstdint>

#include "softgpu/command_observer.h"
#include "tools/framebench/frame_stages.h"

namespace framebench {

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

class StageRecorder final : public softgpu::CommandObserver {
 public:
  void observe(const softgpu::ObservedCommand& command) override;

  const StageTimes& times() const { return times_; }
  void clear() { times_ = {}; }

 private:
  StageTimes times_;
};

// Installs a recorder for as long as it lives.
class ScopedCommandObserver {
 public:
  explicit ScopedCommandObserver(softgpu::CommandObserver& observer) {
    softgpu::setCommandObserver(&observer);
  }
  ~ScopedCommandObserver() { softgpu::setCommandObserver(nullptr); }
  ScopedCommandObserver(const ScopedCommandObserver&) = delete;
  ScopedCommandObserver& operator=(const ScopedCommandObserver&) = delete;
};

}  // namespace framebench
