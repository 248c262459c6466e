#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failure of the platform that makes the show impossible (no display, no font, ...).
// The driver prints its message as one line on standard error and exits non-zero.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

// A display asked for by number that this screen does not have: a wrong setting of the
// caller's, not a failure of the platform.
class NoSuchDisplay : public PlatformError {
 public:
  explicit NoSuchDisplay(const std::string& message) : PlatformError(message) {}
};

}  // namespace platform
