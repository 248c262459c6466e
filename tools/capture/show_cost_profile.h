#pragma once
// How much a frame costs to render at each show time, relative to the opening frame: the
// shape of the show's work, which a capture's time-left estimate scales to this run's speed.

namespace capture {

// The relative cost of the frame at showTime (seconds), interpolated between the measured
// points; times outside the show take the nearest end's cost.
double relativeFrameCost(double showTime);

// What a video capture adds to every frame, whatever its show time (handing the frame to the
// encoder, which shares the processor), on the same scale: fitted to a whole-show capture
// at 2 frames per second on a 2-core machine, where it brought the time left from 25 % to
// 13 % of the truth at worst from a tenth of the capture on (17 % on a second, busier run).
inline constexpr double encodingCost = 0.6;

}  // namespace capture
