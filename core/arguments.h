#pragma once

// Reading command-line arguments, shared by the show and the tools: numbers that must be
// finite and inside a range, integers that must not overflow, sizes written WxH, and a walk
// over argv that hands out each option's value. Every refusal is an ArgumentError whose
// message names the argument and what is wrong with it, ready to print as one line.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decimal number (no hexadecimal, no "inf" or "nan", no trailing characters) from lowest
// to highest inclusive.
double parseNumberArgument(std::string_view name, std::string_view text, double lowest,
                           double highest);

// A decimal integer from lowest to highest inclusive; values past the type's range are
// refused, never wrapped.
long long parseIntegerArgument(std::string_view name, std::string_view text, long long lowest,
                               long long highest);

struct SizeArgument {
  int width = 0;
  int height = 0;
};

// WIDTHxHEIGHT, each side an integer inside its own range.
SizeArgument parseSizeArgument(std::string_view name, std::string_view text, SizeArgument smallest,
                               SizeArgument largest);

// The arguments after the program name, one at a time. "--name=value" is taken apart, so
// an option reads its value from the same argument or from the next one.
class ArgumentWalk {
 public:
  ArgumentWalk(int argc, const char* const* argv);

  bool done() const { return next_ >= arguments_.size(); }

  // The next argument's option name (the part before any '='), or the argument itself.
  std::string_view next();

  // The value of the option just read: after its '=', else the following argument.
  std::string_view value();

  // The value after '=' when the option just read has one (for options whose value may be
  // left out, such as --window[=WxH]).
  std::optional<std::string_view> attachedValue() const { return attached_; }

  // Refuses an attached value on an option that takes none.
  void expectNoValue() const;

 private:
  std::vector<std::string> arguments_;
  std::size_t next_ = 0;
  std::string current_;
  std::optional<std::string_view> attached_;
};

}  // namespace core
