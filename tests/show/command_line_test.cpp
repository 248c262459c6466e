// The show's command line: what each option sets, what is refused, and that nothing given
// leaves the show as it always was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "show/command_line.h"

namespace {

using show::CommandAction;
using show::CommandLine;
using ::testing::HasSubstr;

// Taking a vector lets the tests write brace lists. The arguments begin with the first option,
// without the program's name.
CommandLine parse(std::vector<std::string_view> arguments) {
  return show::parseCommandLine(arguments);
}

TEST(CommandLineTest, WithoutArgumentsTheShowRunsAsAlways) {
  const CommandLine line = parse({});
  EXPECT_EQ(line.action, CommandAction::RUN);
  EXPECT_FALSE(line.options.framedWindow);
  EXPECT_FALSE(line.options.keepAspect);
  EXPECT_FALSE(line.options.denoise);
  EXPECT_EQ(line.options.display, 0);
  // The parentheses are needed: the preprocessor would otherwise split the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ(line.options.renderSize, (core::RenderSize{800, 600}));
}

TEST(CommandLineTest, EachOptionSetsWhatItNames) {
  // A value may follow as the next argument or after an equals sign; this line and the next one
  // give --display and --size in both forms.
  const CommandLine line = parse(
      {"--window=1024x700", "--keep-aspect", "--display", "2", "--denoise", "--size=1920x1080"});
  ASSERT_EQ(line.action, CommandAction::RUN) << line.problem;
  EXPECT_TRUE(line.options.framedWindow);
  EXPECT_EQ(line.options.windowSize, (core::RenderSize{1024, 700}));
  EXPECT_TRUE(line.options.keepAspect);
  EXPECT_EQ(line.options.display, 2);
  EXPECT_TRUE(line.options.denoise);
  EXPECT_EQ(line.options.renderSize, (core::RenderSize{1920, 1080}));

  const CommandLine plain = parse({"--window", "--display=1", "--size", "64x48"});
  ASSERT_EQ(plain.action, CommandAction::RUN) << plain.problem;
  // A bare --window takes its default size and leaves the next argument to be read as an option of
  // its own.
  EXPECT_EQ(plain.options.windowSize, (core::RenderSize{800, 600}));
  EXPECT_EQ(plain.options.display, 1);
  EXPECT_EQ(plain.options.renderSize, (core::RenderSize{64, 48}));
  // Together with 64x48 above, this shows that both limits of the size range are themselves
  // accepted.
  EXPECT_EQ(parse({"--size", "7680x4320"}).options.renderSize, (core::RenderSize{7680, 4320}));
}

// Arguments are read from the left and the first one that decides the action ends the matter: the
// unknown option after -h and the size 1x1 after --version are not reported, while --window lets
// reading go on.
TEST(CommandLineTest, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(parse({"--help"}).action, CommandAction::HELP);
  EXPECT_EQ(parse({"-h", "--bogus"}).action, CommandAction::HELP);
  EXPECT_EQ(parse({"--window", "--version", "--size", "1x1"}).action, CommandAction::VERSION);
  // A refusal before them stands.
  EXPECT_EQ(parse({"--bogus", "--help"}).action, CommandAction::REFUSE);
}

TEST(CommandLineTest, RefusalsNameTheArgumentAndTheFault) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* says;
  };
  // The size cases sit one step outside each limit: 63, 47, 7681 and 4321. The twenty-digit width
  // does not fit in 64 bits, and 4294967296 is 2 to the 32nd, which would wrap to display 0 if cut
  // to 32 bits. An empty value after --window= is refused, unlike the bare option.
  const Case cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"window"}, "unknown option \"window\""},
      {{"--size"}, "--size needs a value"},
      {{"--size", "63x48"}, "--size \"63x48\" is not accepted"},
      {{"--size", "64x47"}, "--size \"64x47\" is not accepted"},
      {{"--size", "7681x4320"}, "use WxH from 64x48 to 7680x4320"},
      {{"--size", "800x4321"}, "is not accepted"},
      {{"--size", "800"}, "is not accepted"},
      {{"--size", "800x600x2"}, "is not accepted"},
      {{"--size", "-800x600"}, "is not accepted"},
      {{"--size", "+800x600"}, "is not accepted"},
      {{"--size", "800 x600"}, "is not accepted"},
      {{"--size", "99999999999999999999x600"}, "is not accepted"},
      {{"--size", "0x0"}, "is not accepted"},
      {{"--window=10x10"}, "--window=10x10 is not accepted"},
      {{"--window="}, "--window= is not accepted"},
      {{"--display", "-1"}, "--display \"-1\" is not accepted"},
      {{"--display", "one"}, "use a display number from 0"},
      {{"--display", "4294967296"}, "is not accepted"},
      {{"--display"}, "--display needs a value"},
      {{"--denoise=yes"}, "--denoise takes no value"},
      {{"--keep-aspect=1"}, "--keep-aspect takes no value"},
      {{"--help=me"}, "--help takes no value"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, CommandAction::REFUSE) << c.says;
    EXPECT_THAT(line.problem, HasSubstr(c.says));
    // The problem has to stay a single line, whatever the argument was.
    EXPECT_EQ(line.problem.find('\n'), std::string::npos) << line.problem;
  }
}

// The texts are looked for separately, so their order is free. The defaults repeat those checked
// for an empty command line, so a changed default has to be changed in both tests.
TEST(CommandLineTest, UsageListsEveryOptionWithItsDefault) {
  const std::string usage = show::usageText();
  for (const char* text :
       {"--window[=WxH]", "default 800x600", "--keep-aspect", "--display N", "default 0",
        "--denoise", "default: off", "--size WxH", "64x48 to 7680x4320", "--help", "--version"}) {
    EXPECT_THAT(usage, HasSubstr(text));
  }
  // MatchesRegex covers the whole text, so the closing newline is required and nothing may follow
  // it.
  EXPECT_THAT(show::versionText(), ::testing::MatchesRegex("glowroom [0-9.]+ \\(commit .+\\)\n"));
}

}  // namespace
