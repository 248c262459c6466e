#pragma once

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

struct MasteringTarget {
  double loudnessLufs;
  double truePeakCeilingDb;
};

struct MasteringResult {
  double loudnessLufs;
  double truePeakDb;
};

// Brings the mix to the target loudness; where that would push a peak over the ceiling,
// the limiter holds it back and the gain is refined until both are met.
MasteringResult masterToTarget(StereoBuffer& mix, const MasteringTarget& target);

}  // namespace music
