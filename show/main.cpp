// glowroom: the show. `glowroom --help` lists its options; without any it runs full screen.
//
// Exit status: 0 when the show ends by itself, by Escape or after its refusal message, and
// after --help and --version; 1 when the platform cannot carry it (one line on standard
// error names the cause); 2 for an option, or a setting of the environment, that is not
// accepted. SIGINT and SIGTERM end the show after the current frame through the normal
// shut-down, and the process then ends by that signal (status 130 or 143 in a shell), as a
// program without its own handling would.

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "platform/platform_error.h"
#include "platform/quit_request.h"
#include "show/command_line.h"
#include "show/driver.h"
#include "softgpu/api/device_settings.h"

namespace {

constexpr int refusedStatus = 2;

int runWithOptions(const show::ShowOptions& options) {
  platform::watchQuitSignals();
  int status = 0;
  try {
    status = show::runShow(options);
  } catch (const softgpu::SettingError& error) {
    std::fprintf(stderr, "glowroom: %s\n", error.what());
    return refusedStatus;
  } catch (const platform::NoSuchDisplay& error) {
    std::fprintf(stderr, "glowroom: %s\n", error.what());
    return refusedStatus;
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const show::CommandLine line = show::parseCommandLine(arguments);
  switch (line.action) {
    case show::CommandAction::HELP:
      std::fputs(show::usageText().c_str(), stdout);
      return 0;
    case show::CommandAction::VERSION:
      std::fputs(show::versionText().c_str(), stdout);
      return 0;
    case show::CommandAction::REFUSE:
      std::fprintf(stderr, "glowroom: %s\n", line.problem.c_str());
      return refusedStatus;
    case show::CommandAction::RUN:
      break;
  }
  return runWithOptions(line.options);
}
