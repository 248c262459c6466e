// glowroom: the show. Takes no arguments.
//
// Exit status: 0 when the show ends by itself, by Escape or after its refusal message; 1 when
// the platform cannot carry it (one line on standard error names the cause); 2 for a setting
// of the environment that is not accepted. SIGINT and SIGTERM end the show after the current
// frame through the normal shut-down, and the process then ends by that signal (status 130
// or 143 in a shell), as a program without its own handling would.

#include <cstdio>
#include <exception>
#include <new>

#include "platform/quit_request.h"
#include "show/driver.h"
#include "softgpu/api/device_settings.h"

int main() {
  platform::watchQuitSignals();
  int status = 0;
  try {
    status = show::runShow();
  } catch (const softgpu::SettingError& error) {
    std::fprintf(stderr, "glowroom: %s\n", error.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "glowroom: not enough memory to go on\n");
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "glowroom: %s\n", error.what());
    return 1;
  }
  platform::endByQuitSignal();
  return status;
}
