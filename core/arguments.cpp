/*
 * Turns argument text into range-checked numbers and steps through argv. The two number parsers
 * share a scheme: drop one leading plus, convert with from_chars, insist that the whole text was
 * consumed, then check the range. ArgumentWalk keeps its own copy of the arguments; next() must
 * come before value(), attachedValue() and expectNoValue(), which concern the option it read last.
 */
#include "core/arguments.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>

namespace core {
namespace {

std::string quoted(std::string_view text) {
  std::string result(1, '"');
  result.append(text);
  result.push_back('"');
  return result;
}

[[noreturn]] void refuse(std::string_view name, const std::string& problem) {
  throw ArgumentError(std::string(name) + ": " + problem);
}

// Default stream formatting keeps six significant digits without trailing zeros, so 0.5 prints as
// 0.5 where std::to_string gives 0.500000.
std::string shortest(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// from_chars accepts a leading '-' but not '+'; a leading '+' is allowed here as well.
std::string_view withoutPlus(std::string_view text) {
  // In "+-5" and "++5" the plus stays, so the parse fails instead of accepting a double sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    return text.substr(1);
  }
  return text;
}

// Shuts out "inf" and "nan", which from_chars would accept. Order is not checked here: "1-2"
// passes and is refused after conversion.
bool isDecimalNumberText(std::string_view text) {
  for (const char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!allowed) {
      return false;
    }
  }
  return !text.empty();
}

}  // namespace

double parseNumberArgument(std::string_view name, std::string_view text, double lowest,
                           double highest) {
  const std::string_view digits = withoutPlus(text);
  if (!isDecimalNumberText(digits)) {
    refuse(name, quoted(text) + " is not a decimal number");
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    refuse(name, quoted(text) + " is not a decimal number");
  }
  // An overflowing "1e999" is consumed whole but leaves value at 0, which may lie inside the
  // limits, so the error code needs its own test.
  if (error == std::errc::result_out_of_range || !std::isfinite(value) || value < lowest ||
      value > highest) {
    refuse(name,
           std::string(text) + " is outside " + shortest(lowest) + " to " + shortest(highest));
  }
  return value;
}

long long parseIntegerArgument(std::string_view name, std::string_view text, long long lowest,
                               long long highest) {
  const std::string_view digits = withoutPlus(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    refuse(name, quoted(text) + " is not a whole number");
  }
  if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
    refuse(name, std::string(text) + " is outside " + std::to_string(lowest) + " to " +
                     std::to_string(highest));
  }
  return value;
}

SizeArgument parseSizeArgument(std::string_view name, std::string_view text, SizeArgument smallest,
                               SizeArgument largest) {
  // Splits at the first x; in "800x600x2" the height text becomes "600x2" and is refused as a
  // number.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) {
    refuse(name, quoted(text) + " is not a size written WIDTHxHEIGHT");
  }
  const std::string widthName = std::string(name) + " width";
  const std::string heightName = std::string(name) + " height";
  SizeArgument size;
  // The int limits have already been enforced when the cast narrows the result.
  size.width = static_cast<int>(
      parseIntegerArgument(widthName, text.substr(0, cross), smallest.width, largest.width));
  size.height = static_cast<int>(
      parseIntegerArgument(heightName, text.substr(cross + 1), smallest.height, largest.height));
  return size;
}

ArgumentWalk::ArgumentWalk(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    arguments_.emplace_back(argv[i]);
  }
}

std::string_view ArgumentWalk::next() {
  // at() throws std::out_of_range past the end, so callers test done() first.
  current_ = arguments_.at(next_++);
  attached_.reset();
  // attached_ must view the stored argument, not current_, which is overwritten below.
  const std::string_view whole = arguments_[next_ - 1];
  const std::size_t equals = whole.find('=');
  if (whole.starts_with("--") && equals != std::string_view::npos) {
    current_ = std::string(whole.substr(0, equals));
    attached_ = whole.substr(equals + 1);
  }
  return current_;
}

// Falling back to the following argument consumes it, even if it starts with "--", so a second
// call would take yet another.
std::string_view ArgumentWalk::value() {
  if (attached_) {
    return *attached_;
  }
  if (done()) {
    refuse(current_, "needs a value");
  }
  return arguments_[next_++];
}

void ArgumentWalk::expectNoValue() const {
  if (attached_) {
    refuse(current_, "takes no value");
  }
}

}  // namespace core
