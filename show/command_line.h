#pragma once
// The show's command line. Without arguments the show runs as it always has: full screen on
// the first display, the 800 x 600 picture stretched over it, the ray-traced colour as it is.

#include <span>
#include <string>
#include <string_view>

#include "core/render_size.h"

namespace show {

struct ShowOptions {
  bool framedWindow = false;  // --window: a decorated, resizable window instead of full screen
  core::RenderSize windowSize{800, 600};
  bool keepAspect = false;  // --keep-aspect: the picture at its own shape between black bars
  int display = 0;          // --display N: which display the full-screen window covers
  bool denoise = false;     // --denoise: the composite shows the a-trous filter's output
  core::RenderSize renderSize = core::defaultRenderSize;  // --size WxH
};

enum class CommandAction { RUN, HELP, VERSION, REFUSE };

struct CommandLine {
  CommandAction action = CommandAction::RUN;
  ShowOptions options;
  std::string problem;  // what was refused, one line without the program name
};

// Reads the arguments after the program name. The first problem found refuses the whole
// line; --help and --version win over everything after them.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// Every option with its default, for standard output.
std::string usageText();

// "glowroom <version> (commit <hash>)".
std::string versionText();

}  // namespace show
