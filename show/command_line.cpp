/*
 * Turns the argument list into one CommandLine value in a single pass from left to right. Each
 * argument is split at its first equals sign, the name picks a handler, and the handler either
 * stores a setting or changes the action, which ends the pass. The reading position is shared with
 * the handlers, because an option may take the following argument as its value. Problems are
 * returned as text, not printed. The help and version texts are built here too.
 */
#include "show/command_line.h"

#include <optional>

#include "show/build_info.h"
#include "show/option_values.h"

namespace show {
namespace {

constexpr int highestDisplayNumber = 63;

// The views point into the caller's arguments. An absent value and an empty one differ: "--window"
// has none, while "--window=" has an empty one that is then parsed as a size.
struct OptionWithValue {
  std::string_view name;
  std::optional<std::string_view> value;  // after '=', when there is one
};

// Only the first equals sign splits, so "--a=b=c" gives "--a" and "b=c". An argument that does not
// start with two dashes stays whole: "-h=1" is looked up as it is and refused.
OptionWithValue splitAtEquals(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (argument.substr(0, 2) != "--" || equals == std::string_view::npos) {
    return {argument, std::nullopt};
  }
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.push_back('"');
  result.append(text);
  result.push_back('"');
  return result;
}

class Reader {
 public:
  explicit Reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  CommandLine read() {
    // An action other than RUN stops the reading: "--help --bogus" gives HELP and "--bogus --help"
    // gives REFUSE.
    while (next_ < arguments_.size() && line_.action == CommandAction::RUN) {
      // The position moves past this argument before its handler runs, so valueOf finds the
      // following one at next_.
      readOne(splitAtEquals(arguments_[next_++]));
    }
    return line_;
  }

 private:
  void readOne(const OptionWithValue& option) {
    const std::string_view name = option.name;
    if (name == "--help" || name == "-h") {
      actWithoutValue(option, CommandAction::HELP);
    } else if (name == "--version") {
      actWithoutValue(option, CommandAction::VERSION);
    } else if (name == "--window") {
      readWindow(option);
    } else if (name == "--keep-aspect") {
      line_.options.keepAspect = takesNoValue(option);
    } else if (name == "--denoise") {
      line_.options.denoise = takesNoValue(option);
    } else if (name == "--display") {
      readDisplay(option);
    } else if (name == "--size") {
      readRenderSize(option);
    } else {
      refuse("unknown option " + quoted(name) + " (glowroom --help lists the options)");
    }
  }

  // --window alone, or --window=WxH; a following argument is never its value.
  void readWindow(const OptionWithValue& option) {
    // A bare --window leaves windowSize alone, so "--window=640x480 --window" keeps 640x480.
    line_.options.framedWindow = true;
    if (!option.value) {
      return;
    }
    const auto size = readSize(*option.value, core::smallestRenderSize, core::largestRenderSize);
    if (!size) {
      refuse("--window=" + std::string(*option.value) + " is not accepted: use WxH from " +
             sizeRange());
      return;
    }
    line_.options.windowSize = *size;
  }

  void readDisplay(const OptionWithValue& option) {
    const std::optional<std::string_view> text = valueOf(option);
    if (!text) {
      return;
    }
    const std::optional<int> display = readWholeNumber(*text, highestDisplayNumber);
    if (!display) {
      refuse("--display " + quoted(*text) + " is not accepted: use a display number from 0 to " +
             std::to_string(highestDisplayNumber));
      return;
    }
    line_.options.display = *display;
  }

  void readRenderSize(const OptionWithValue& option) {
    const std::optional<std::string_view> text = valueOf(option);
    if (!text) {
      return;
    }
    const auto size = readSize(*text, core::smallestRenderSize, core::largestRenderSize);
    if (!size) {
      refuse("--size " + quoted(*text) + " is not accepted: use WxH from " + sizeRange());
      return;
    }
    line_.options.renderSize = *size;
  }

  // Built from the same limits the size checks use, so the refusals cannot drift from them.
  static std::string sizeRange() {
    const auto text = [](core::RenderSize size) {
      return std::to_string(size.width) + "x" + std::to_string(size.height);
    };
    return text(core::smallestRenderSize) + " to " + text(core::largestRenderSize);
  }

  // The option's value after '=' or in the next argument; refuses the line when there is none.
  std::optional<std::string_view> valueOf(const OptionWithValue& option) {
    if (option.value) {
      return option.value;
    }
    if (next_ < arguments_.size()) {
      // Taken whatever it looks like: "--size --denoise" reads "--denoise" as the size text and
      // does not switch the filter on.
      return arguments_[next_++];
    }
    refuse(std::string(option.name) + " needs a value");
    return std::nullopt;
  }

  bool takesNoValue(const OptionWithValue& option) {
    if (option.value) {
      refuse(std::string(option.name) + " takes no value");
      return false;
    }
    return true;
  }

  // With "--help=1" takesNoValue has already set REFUSE, and the action must not overwrite it.
  void actWithoutValue(const OptionWithValue& option, CommandAction action) {
    if (takesNoValue(option)) {
      line_.action = action;
    }
  }

  // Does not leave the calling handler, which has to return by itself; read() stops at its next
  // test of the action.
  void refuse(std::string problem) {
    line_.action = CommandAction::REFUSE;
    line_.problem = std::move(problem);
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  CommandLine line_;
};

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  return Reader(arguments).read();
}

// The defaults and the size range are literals here, so a change to the constants has to be
// repeated in this text.
std::string usageText() {
  return "usage: glowroom [OPTION]...\n"
         "Glowroom, a real-time ray-traced show with music, 102.5 seconds long. Without options\n"
         "it covers the first display and stretches its 800x600 picture over it. Escape ends it.\n"
         "\n"
         "  --window[=WxH]  a normal window with a frame, titled \"Glowroom\", of WxH pixels\n"
         "                  (default 800x600); without it the show covers the whole display\n"
         "  --keep-aspect   the picture at its own shape, centred between black bars\n"
         "                  (default: stretched over the display or window)\n"
         "  --display N     the display the show opens on, numbered from 0 (default 0)\n"
         "  --denoise       the ray-traced picture smoothed by the edge-avoiding filter\n"
         "                  (default: off)\n"
         "  --size WxH      the render size, from 64x48 to 7680x4320 (default 800x600)\n"
         "  --help          this text\n"
         "  --version       the name, version and commit\n"
         "\n"
         "Exit status: 0 at the show's end or after Escape; 1 when the platform cannot carry\n"
         "the show; 2 for an option or setting that is not accepted.\n";
}

std::string versionText() {
  return std::string("glowroom ") + buildVersion() + " (commit " + buildCommit() + ")\n";
}

}  // namespace show
