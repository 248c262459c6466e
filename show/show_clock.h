#pragma once
// The one time base of the show: seconds as a float, advanced once per frame in whole
// milliseconds from a monotonic nanosecond clock.

#include <cstdint>

namespace show {

inline constexpr float showEndTime = 102.5f;

struct ShowClock {
  float showTime = 0.0f;
  std::int64_t lastReading = 0;  // nanoseconds; the reading the next advance measures from
};

using ClockReader = std::int64_t (*)();

// Takes the reference instant the first advance measures from.
void startShowClock(ShowClock& clock, ClockReader read);
void startShowClock(ShowClock& clock);

// Adds the whole milliseconds elapsed since lastReading, then takes a second, fresh reading
// as the next reference. The dropped fraction of a millisecond and the time between the two
// readings are lost, so show time runs slightly slower than the wall clock.
void advanceShowClock(ShowClock& clock, ClockReader read);
void advanceShowClock(ShowClock& clock);

// The end test after each present: Escape (or a quit request), or show time at or past the
// end.
bool showHasEnded(bool escapePressed, float showTime);

}  // namespace show
