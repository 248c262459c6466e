#pragma once
// How much a frame costs to render at each show time, relative to the opening frame: the
// shape of the show's work, which a capture's time-left estimate scales to this run's speed.

namespace capture {

// The relative cost of the frame at showTime (seconds), interpolated between the measured
// points; times outside the show take the nearest end's cost.
double relativeFrameCost(double showTime);

}  // namespace capture
