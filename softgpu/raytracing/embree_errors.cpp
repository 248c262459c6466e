#include "softgpu/raytracing/embree_errors.h"

#include <string>

#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

bool isShortage(RTCError code) {
  return code == RTC_ERROR_OUT_OF_MEMORY;
}

[[noreturn]] void throwShortage(const char* what) {
  throw OutOfMemory(std::string("not enough memory for ") + what);
}

}  // namespace

void onEmbreeError(void* /*user*/, RTCError code, const char* message) {
  // A shortage is left to the check after the call, which can name what was being made.
  if (!isShortage(code)) {
    reportValidationError("Embree", "device",
                          "error " + std::to_string(code) + ": " + (message ? message : ""));
  }
}

void checkEmbreeResult(RTCDevice device, const void* result, const char* what) {
  const RTCError code = rtcGetDeviceError(device);
  if (result == nullptr || isShortage(code)) {
    throwShortage(what);
  }
}

void checkEmbreeResult(RTCDevice device, const char* what) {
  if (isShortage(rtcGetDeviceError(device))) {
    throwShortage(what);
  }
}

}  // namespace softgpu
