#pragma once
// The capture's progress: frames done of total, frames per second, elapsed and estimated
// time left (see time_left.h). On a terminal one line redrawn in place after every frame;
// elsewhere (a log, a pipe) a plain line every few seconds. At the end one line with the
// totals.

#include <optional>
#include <ostream>
#include <string>

#include "tools/capture/time_left.h"

namespace capture {

// "0:07", "12:05", "1:02:03".
std::string formatDuration(double seconds);

// "frame 120/3076, 4.1 fps, elapsed 0:29, left 11:58"; "left ?" without an estimate.
std::string progressLine(int done, int total, double elapsedSeconds,
                         std::optional<double> leftSeconds);

// "3076 frames in 12:30, 4.1 fps".
std::string completionLine(int frames, double elapsedSeconds);

class CaptureProgress {
 public:
  // start: wall seconds at which the capture began, on the clock later calls pass;
  // timeLeft: the frames to come and their expected costs.
  CaptureProgress(std::ostream& out, TimeLeft timeLeft, bool terminal, double start,
                  double plainLineSeconds = 5.0);

  void frameDone(double now);
  void finish(double now);

 private:
  std::ostream& out_;
  TimeLeft timeLeft_;
  bool terminal_;
  double start_;
  double plainLineSeconds_;
  double lastPlainLine_;
  int done_ = 0;
  bool lineOpen_ = false;  // a redrawn line is on the terminal
};

// Wall seconds on a monotonic clock.
double secondsNow();

}  // namespace capture
