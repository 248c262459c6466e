#pragma once

#include <string_view>

namespace platform {

// A modal message with no owner window, an empty caption and one OK button. Returns when it
// is dismissed, or at once when a quit is requested (platform/quit_request.h) while it is up.
void showMessageBox(std::string_view text);

}  // namespace platform
