/*
 * Checks the parsing of numbers, whole numbers and sizes from command-line text, and the walk that
 * hands out options and their values. Good input is compared by value; bad input goes through
 * refusal(), which yields the ArgumentError's text so that the full wording can be compared. The
 * parsers keep two faults apart: text that isn't a number is quoted in the message, while a number
 * beyond the limits is repeated as typed next to the range.
 */
#include "core/arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace core {
namespace {

using ::testing::HasSubstr;

// Takes any callable, so a test can wrap a call with its arguments in a lambda. "accepted" stands
// for no exception; other exception types escape and fail the test.
std::string refusal(auto parse) {
  try {
    parse();
  } catch (const ArgumentError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(NumberArgument, AcceptsDecimalNumbersInsideTheRange) {
  struct Case {
    const char* text;
    double expected;
  };
  // Both limits belong to the range, and "-0" passes because negative zero compares equal to 0.0.
  for (const Case& c : {Case{"0", 0.0}, Case{"102.5", 102.5}, Case{"+1.5", 1.5}, Case{".25", 0.25},
                        Case{"1e1", 10.0}, Case{"-0", 0.0}}) {
    EXPECT_EQ(parseNumberArgument("--from", c.text, 0.0, 102.5), c.expected) << c.text;
  }
}

TEST(NumberArgument, RefusalsNameTheArgumentAndTheFault) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // 1e400 is too large for a double but is still reported as out of range, not as malformed. The
  // words nan and inf are refused as text.
  for (const Case& c :
       {Case{"", "\"\" is not a decimal number"}, Case{"abc", "\"abc\" is not a decimal number"},
        Case{"--bogus", "\"--bogus\" is not a decimal number"},
        Case{"0x10", "\"0x10\" is not a decimal number"},
        Case{"1.5s", "\"1.5s\" is not a decimal number"},
        Case{"nan", "\"nan\" is not a decimal number"},
        Case{"inf", "\"inf\" is not a decimal number"},
        Case{"-inf", "\"-inf\" is not a decimal number"},
        Case{"1e400", "1e400 is outside 0 to 102.5"}, Case{"1e30", "1e30 is outside 0 to 102.5"},
        Case{"-3", "-3 is outside 0 to 102.5"},
        Case{"102.50001", "102.50001 is outside 0 to 102.5"}}) {
    EXPECT_EQ(refusal([&] { parseNumberArgument("--to", c.text, 0.0, 102.5); }),
              std::string("--to: ") + c.problem)
        << c.text;
  }
}

TEST(NumberArgument, TinyNumbersAreNumbersOutsideARangeThatExcludesThem) {
  EXPECT_EQ(refusal([] { parseNumberArgument("--fps", "1e-45", 0.01, 1000.0); }),
            "--fps: 1e-45 is outside 0.01 to 1000");
  // The exact comparison needs double precision throughout, since a float can't hold 1e-45 without
  // changing it.
  EXPECT_EQ(parseNumberArgument("--x", "1e-45", 0.0, 1.0), 1e-45);
}

TEST(IntegerArgument, AcceptsWholeNumbersAndRefusesEverythingElse) {
  EXPECT_EQ(parseIntegerArgument("--frames", "7", 1, 1000), 7);
  EXPECT_EQ(parseIntegerArgument("--frames", "+7", 1, 1000), 7);
  struct Case {
    const char* text;
    const char* message;
  };
  // The 23-digit number doesn't fit a 64-bit integer and still gets the range message. A leading
  // space makes the text malformed.
  for (const Case& c :
       {Case{"-3", "--frames: -3 is outside 1 to 1000"},
        Case{"0", "--frames: 0 is outside 1 to 1000"},
        Case{"1001", "--frames: 1001 is outside 1 to 1000"},
        Case{"99999999999999999999999", "--frames: 99999999999999999999999 is outside 1 to 1000"},
        Case{"2.5", "--frames: \"2.5\" is not a whole number"},
        Case{"0x10", "--frames: \"0x10\" is not a whole number"},
        Case{" 5", "--frames: \" 5\" is not a whole number"},
        Case{"", "--frames: \"\" is not a whole number"}}) {
    EXPECT_EQ(refusal([&] { parseIntegerArgument("--frames", c.text, 1, 1000); }), c.message)
        << c.text;
  }
}

TEST(SizeArgument, ReadsWidthByHeightEachSideInItsRange) {
  const SizeArgument smallest{64, 48}, largest{7680, 4320};
  const SizeArgument size = parseSizeArgument("--size", "1920x1080", smallest, largest);
  EXPECT_EQ(size.width, 1920);
  EXPECT_EQ(size.height, 1080);
  // Without an x the size as a whole is refused; otherwise the message names the side at fault.
  EXPECT_EQ(refusal([&] { parseSizeArgument("--size", "1920", smallest, largest); }),
            "--size: \"1920\" is not a size written WIDTHxHEIGHT");
  EXPECT_EQ(refusal([&] { parseSizeArgument("--size", "8000x600", smallest, largest); }),
            "--size width: 8000 is outside 64 to 7680");
  EXPECT_EQ(refusal([&] { parseSizeArgument("--size", "800x-600", smallest, largest); }),
            "--size height: -600 is outside 48 to 4320");
  // Wherever this text is split, one side keeps an x and so isn't a whole number.
  EXPECT_THAT(refusal([&] { parseSizeArgument("--size", "800x600x2", smallest, largest); }),
              HasSubstr("not a whole number"));
}

TEST(ArgumentWalk, HandsOutOptionsWithAttachedOrFollowingValues) {
  const char* argv[] = {"prog", "--fps", "30", "--window=640x480", "--window", "5", "--help"};
  ArgumentWalk walk(7, argv);
  EXPECT_EQ(walk.next(), "--fps");
  EXPECT_EQ(walk.value(), "30");
  EXPECT_EQ(walk.next(), "--window");
  EXPECT_EQ(walk.attachedValue(), "640x480");
  // Asking for attachedValue() first doesn't use the value up.
  EXPECT_EQ(walk.value(), "640x480");
  EXPECT_EQ(walk.next(), "--window");
  EXPECT_FALSE(walk.attachedValue().has_value());
  // "5" comes out as an argument of its own because value() wasn't called for the second --window;
  // attachedValue() looks no further than the text after "=".
  EXPECT_EQ(walk.next(), "5");
  EXPECT_EQ(walk.next(), "--help");
  walk.expectNoValue();
  EXPECT_TRUE(walk.done());
}

TEST(ArgumentWalk, RefusesAMissingValueAndAnUnwantedOne) {
  const char* argv[] = {"prog", "--json"};
  ArgumentWalk walk(2, argv);
  // The checks on a value concern the option handed out last, so next() has to come first.
  walk.next();
  EXPECT_EQ(refusal([&] { walk.value(); }), "--json: needs a value");
  const char* withValue[] = {"prog", "--help=yes"};
  ArgumentWalk other(2, withValue);
  other.next();
  EXPECT_EQ(refusal([&] { other.expectNoValue(); }), "--help: takes no value");
}

}  // namespace
}  // namespace core
