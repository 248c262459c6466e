#pragma once

#include <stdexcept>
#include <string>

namespace content {

// Content that cannot be read (a malformed model or texture). Start-up stops and the
// message is shown as the reason.
class ContentError : public std::runtime_error {
 public:
  explicit ContentError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace content
