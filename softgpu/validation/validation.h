#pragma once
// The device's debug layer: misuse by the caller is reported at once, naming the object and
// the call, and the offending operation is skipped. By default a report is printed to
// standard error and ends the process, as a debugger break would; tests install a handler
// that turns reports into test failures or collects them.

#include <functional>
#include <string>
#include <string_view>

namespace softgpu {

using ValidationHandler = std::function<void(const std::string& message)>;

// Installs a handler for validation reports and returns the previous one. May be called from
// any thread; reports arrive on the thread that caused them, serialised.
ValidationHandler setValidationHandler(ValidationHandler handler);

// Reports "<call> on '<object>': <problem>".
void reportValidationError(std::string_view call, std::string_view object,
                           std::string_view problem);

// Installs a handler for the lifetime of the scope and restores the previous one after it.
class ScopedValidationHandler {
 public:
  explicit ScopedValidationHandler(ValidationHandler handler)
      : previous_(setValidationHandler(std::move(handler))) {}
  ~ScopedValidationHandler() { setValidationHandler(std::move(previous_)); }
  ScopedValidationHandler(const ScopedValidationHandler&) = delete;
  ScopedValidationHandler& operator=(const ScopedValidationHandler&) = delete;

 private:
  ValidationHandler previous_;
};

}  // namespace softgpu
