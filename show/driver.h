#pragma once

namespace show {

// Runs the whole show: window, loading, frame loop until Escape or the end of the show
// time, shut-down. Returns the process exit status. Throws platform::PlatformError when
// the platform cannot carry the show at all.
int runShow();

}  // namespace show
