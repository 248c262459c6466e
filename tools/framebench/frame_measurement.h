#pragma once
// The benchmark measures frames with the show's own frame meter and reports its stages.

#include "show/frame_meter.h"

namespace framebench {

using show::ClockReading;
using show::FrameMeasurement;
using show::FrameStage;
using show::frameStageCount;
using show::median;
using show::rasterStages;
using show::stageKey;
using show::stageLabel;
using show::StageTimes;

}  // namespace framebench
