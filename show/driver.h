#pragma once

#include "show/command_line.h"

namespace show {

// Runs the whole show: window, loading, frame loop until Escape, a quit request or the end
// of the show time, shut-down. Returns the process exit status. Throws
// softgpu::SettingError for a device setting that is not accepted (before the window opens),
// platform::NoSuchDisplay for a display the screen does not have and
// platform::PlatformError when the platform cannot carry the show at all.
int runShow(const ShowOptions& options = {});

}  // namespace show
