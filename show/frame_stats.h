#pragma once
// GLOWROOM_STATS=1: the running show measures every frame and prints the frame-rate readout
// on standard error once a second. Without it nothing is measured and nothing printed.

#include <memory>
#include <optional>

#include "show/frame_meter.h"
#include "show/frame_rate_readout.h"

namespace show {

// Whether the environment asks for the readout (GLOWROOM_STATS set to 1).
bool statsRequested();

class FrameStats {
 public:
  explicit FrameStats(bool enabled);

  // Called at the top of each pass of the frame loop: ends the previous frame's
  // measurement, so its presentation stage runs up to here, and starts the next.
  // showTime: where the show clock stands, the end of the previous frame.
  void frameStarts(float showTime);
  // Called between the frame's recording and its submission.
  void frameRecorded(bool drawn);

 private:
  std::unique_ptr<FrameMeter> meter_;
  std::optional<FrameRateReadout> readout_;
  bool frameOpen_ = false;
};

}  // namespace show
