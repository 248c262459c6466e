#pragma once
// One frame of the show as a function of the show time before and after the frame's clock
// advance: the real-time driver and the capture tool run the same code.

#include "show/show_state.h"

namespace show {

// Records the frame's command lists into state.frameLists, in submission order:
// background A, background B, text pass A, text pass B, box pass, sprite, ray tracing,
// composite. Returns false, recording nothing, when the frame's scene cannot be built; the
// caller then presents the back buffer unchanged.
bool recordFrame(ShowState& state, float showTimeBefore, float showTime);

// Submits the recorded lists, waits for the GPU, sleeps 4 ms after a drawn frame and 16 ms
// after an empty one, and presents.
void finishFrame(ShowState& state, bool drawn);

}  // namespace show
