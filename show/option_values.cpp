#include "show/option_values.h"

#include "core/arguments.h"

namespace show {

// The shared readers of arguments throw with messages of their own; the show's command line
// names the option and the accepted values in its own words, so only success counts here.

std::optional<int> readWholeNumber(std::string_view text, int highest) {
  try {
    return static_cast<int>(core::parseIntegerArgument("", text, 0, highest));
  } catch (const core::ArgumentError&) {
    return std::nullopt;
  }
}

std::optional<core::RenderSize> readSize(std::string_view text, core::RenderSize smallest,
                                         core::RenderSize largest) {
  try {
    const core::SizeArgument size = core::parseSizeArgument(
        "", text, {smallest.width, smallest.height}, {largest.width, largest.height});
    return core::RenderSize{size.width, size.height};
  } catch (const core::ArgumentError&) {
    return std::nullopt;
  }
}

}  // namespace show
