/*
 * Drives the meter and the readout from the frame loop when statistics are enabled; otherwise
 * meter_ stays null and the calls return without effect.
 */
#include "show/frame_stats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace show {
namespace {

constexpr const char* statsVariable = "GLOWROOM_STATS";
constexpr double readoutPeriodSeconds = 1.0;

}  // namespace

bool statsRequested() {
  const char* value = std::getenv(statsVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

FrameStats::FrameStats(bool enabled) {
  if (enabled) {
    meter_ = std::make_unique<FrameMeter>();
    readout_.emplace(ClockReading::now().wall, readoutPeriodSeconds);
  }
}

void FrameStats::frameStarts(float showTime) {
  if (!meter_) {
    return;
  }
  // The first call has no earlier frame to finish. A frame is closed by the next one's start, so
  // the frame opened by the last call is not reported.
  if (frameOpen_) {
    FrameMeasurement frame = meter_->finish();
    frame.showTime = showTime;
    if (const auto line = readout_->add(frame, ClockReading::now().wall)) {
      std::fprintf(stderr, "%s\n", line->c_str());
    }
  }
  meter_->start();
  frameOpen_ = true;
}

void FrameStats::frameRecorded(bool drawn) {
  if (meter_) {
    meter_->recorded(drawn);
  }
}

}  // namespace show
