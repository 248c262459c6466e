#pragma once
// The frame-rate readout: the frames per second over the last second of wall time and the
// median frame work, split into the frame's main stages, as one line of text.

#include <optional>
#include <string>
#include <vector>

#include "show/frame_meter.h"

namespace show {

// One line: the show time it covers (from the show time before its first frame to that of its
// last), frames per second, then the median CPU-ms (wall-ms) of each group of stages (2D
// passes, ray dispatch, composite, presentation) and the median wall-ms of the pauses.
std::string formatReadout(const std::vector<FrameMeasurement>& frames, double seconds,
                          float showTimeBefore);

// Collects measured frames and hands back a readout line once a period of wall time has
// passed; a frame slower than the period gets a line of its own.
class FrameRateReadout {
 public:
  // periodStart: wall seconds (ClockReading::now().wall) at which counting starts.
  FrameRateReadout(double periodStart, double periodSeconds);

  // Adds a frame that ended at wall time `now`; returns the line when the period is over.
  std::optional<std::string> add(const FrameMeasurement& frame, double now);

 private:
  double periodStart_;
  double periodSeconds_;
  float showTimeBefore_ = 0.0f;  // where the show was when the period began
  std::vector<FrameMeasurement> frames_;
};

}  // namespace show
