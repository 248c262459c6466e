/*
 * Advances the show time through an exchangeable clock reader; the overloads without one use the
 * platform's monotonic clock.
 */
#include "show/show_clock.h"

#include "platform/clock.h"

namespace show {

void startShowClock(ShowClock& clock, ClockReader read) {
  clock.lastReading = read();
}

void startShowClock(ShowClock& clock) {
  startShowClock(clock, platform::readMonotonicNanoseconds);
}

void advanceShowClock(ShowClock& clock, ClockReader read) {
  const std::int64_t elapsed = read() - clock.lastReading;
  // Integer division drops the rest: 16,700,000 ns adds 16 ms.
  const std::int64_t milliseconds = elapsed / 1'000'000;
  clock.showTime = clock.showTime + static_cast<float>(milliseconds) / 1000.0f;
  clock.lastReading = read();
}

void advanceShowClock(ShowClock& clock) {
  advanceShowClock(clock, platform::readMonotonicNanoseconds);
}

bool showHasEnded(bool escapePressed, float showTime) {
  // The negated comparison also ends the show if showTime is NaN.
  return escapePressed || !(showTime < showEndTime);
}

}  // namespace show
