/*
 * Keeps one process-wide handler behind a mutex. Messages are built before the lock is taken and
 * delivered while it is held, so handler calls do not overlap.
 */
#include "softgpu/validation/validation.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace softgpu {
namespace {

void printAndAbort(const std::string& message) {
  std::fprintf(stderr, "softgpu validation error: %s\n", message.c_str());
  std::abort();
}

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

ValidationHandler& currentHandler() {
  static ValidationHandler handler = printAndAbort;
  return handler;
}

}  // namespace

ValidationHandler setValidationHandler(ValidationHandler handler) {
  const std::lock_guard lock(handlerMutex());
  ValidationHandler previous = std::move(currentHandler());
  // Calling an empty std::function would throw, so an empty handler selects the default instead.
  currentHandler() = handler ? std::move(handler) : ValidationHandler(printAndAbort);
  return previous;
}

void reportValidationError(std::string_view call, std::string_view object,
                           std::string_view problem) {
  std::string message;
  message.append(call).append(" on '").append(object).append("': ").append(problem);
  // The mutex is not recursive: a handler must not report or install a handler itself.
  const std::lock_guard lock(handlerMutex());
  currentHandler()(message);
}

}  // namespace softgpu
