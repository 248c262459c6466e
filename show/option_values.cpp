/*
 * Parses option text into numbers and sizes, with readSize() using readWholeNumber() for both
 * sides so that the same strict rules hold.
 */
#include "show/option_values.h"

#include <charconv>

namespace show {

std::optional<int> readWholeNumber(std::string_view text, int highest) {
  // from_chars would accept a leading minus, so the first character is checked here.
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > highest) {
    return std::nullopt;
  }
  return value;
}

std::optional<core::RenderSize> readSize(std::string_view text, core::RenderSize smallest,
                                         core::RenderSize largest) {
  // Splits at the first x: 640x480x2 leaves 480x2 as the height, which is refused because parsing
  // stops before its end.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> width = readWholeNumber(text.substr(0, cross), largest.width);
  const std::optional<int> height = readWholeNumber(text.substr(cross + 1), largest.height);
  if (!width || !height || *width < smallest.width || *height < smallest.height) {
    return std::nullopt;
  }
  return core::RenderSize{*width, *height};
}

}  // namespace show
