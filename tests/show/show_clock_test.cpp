#include "show/show_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace show {
namespace {

// A scripted clock: each reading returns the next value of the script.
std::vector<std::int64_t> script;
std::size_t scriptPosition = 0;

std::int64_t readScript() {
  return script.at(scriptPosition++);
}

void useScript(std::vector<std::int64_t> readings) {
  script = std::move(readings);
  scriptPosition = 0;
}

TEST(ShowClock, AddsWholeMillisecondsOnly) {
  struct Case {
    std::int64_t elapsedNanoseconds;
    float expectedShowTime;
  };
  const Case cases[] = {
      {0, 0.0f},
      {999'999, 0.0f},      // under a millisecond adds nothing
      {1'900'000, 0.001f},  // 1.9 ms adds 1 ms
      {16'700'000, 0.016f},
      {2'500'000'000, 2.5f},
  };
  for (const Case& c : cases) {
    ShowClock clock;
    useScript({1'000, 1'000 + c.elapsedNanoseconds, 1'000 + c.elapsedNanoseconds + 7});
    startShowClock(clock, readScript);
    advanceShowClock(clock, readScript);
    EXPECT_EQ(clock.showTime, c.expectedShowTime) << c.elapsedNanoseconds;
  }
}

TEST(ShowClock, TakesASecondReadingAsTheNextReference) {
  ShowClock clock;
  // start at 0; the advance measures 10.4 ms, then reads 10.9 ms as the reference; the next
  // advance measures from there, so the 0.5 ms between the readings is lost.
  useScript({0, 10'400'000, 10'900'000, 21'500'000, 21'600'000});
  startShowClock(clock, readScript);
  advanceShowClock(clock, readScript);
  EXPECT_EQ(clock.lastReading, 10'900'000);
  EXPECT_EQ(clock.showTime, 0.010f);
  advanceShowClock(clock, readScript);
  EXPECT_EQ(clock.showTime, 0.010f + 0.010f);
  EXPECT_EQ(clock.lastReading, 21'600'000);
}

// 0.033 s plus 16 ms is 0.0490000024 in single precision and 0.0489999987 when the sum is
// made in double precision and then stored as a float.
TEST(ShowClock, SumsInSinglePrecision) {
  ShowClock clock;
  clock.showTime = 0.033f;
  useScript({0, 16'000'000, 16'000'000});
  startShowClock(clock, readScript);
  advanceShowClock(clock, readScript);
  EXPECT_EQ(clock.showTime, 0.0490000024f);
}

TEST(ShowClock, EndsOnEscapeOrAtTheEndTime) {
  EXPECT_FALSE(showHasEnded(false, 0.0f));
  EXPECT_FALSE(showHasEnded(false, 102.499f));
  EXPECT_TRUE(showHasEnded(false, 102.5f));
  EXPECT_TRUE(showHasEnded(false, 140.0f));
  EXPECT_TRUE(showHasEnded(true, 3.0f));
}

}  // namespace
}  // namespace show
