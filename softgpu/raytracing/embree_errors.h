#pragma once
// Embree's errors on our error path. A misuse (an invalid argument or operation) is a
// validation error, as any misuse of the device is. Running out of memory is not a fault of
// the caller: it ends the operation with OutOfMemory, naming what could not be had, which a
// program reports in one line.

#include <embree3/rtcore.h>

#include "softgpu/memory/out_of_memory.h"

namespace softgpu {

// The device's error function (rtcSetDeviceErrorFunction).
void onEmbreeError(void* user, RTCError code, const char* message);

// Checks the last Embree call on this thread: throws OutOfMemory naming `what` when `result`
// is null or the device reports an error since the last check.
void checkEmbreeResult(RTCDevice device, const void* result, const char* what);
void checkEmbreeResult(RTCDevice device, const char* what);

}  // namespace softgpu
