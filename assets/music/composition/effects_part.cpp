#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {

// Risers lead into the section changes; a crash marks each new phrase, and an impact (a
// deep boom) the three big arrivals and the last chord.
void composeEffects(Score& score) {
  score.risers.push_back({timeAt(bars::kGroove - 2), 2 * kBarSeconds, 0.55f});
  score.risers.push_back({timeAt(bars::kBuild), 4 * kBarSeconds, 1.0f});
  score.risers.push_back({timeAt(bars::kFill - 1), 2 * kBarSeconds, 0.8f});

  for (int bar : {bars::kGroove, bars::kTheme, bars::kGreetings, bars::kGreetings + 4,
                  bars::kGreetings + 8, bars::kBall, bars::kFinalChord}) {
    score.crashes.push_back({timeAt(bar), 1.0f});
  }
  for (int bar : {bars::kGroove, bars::kGreetings, bars::kBall, bars::kFinalChord}) {
    score.impacts.push_back({timeAt(bar), 1.0f});
  }
}

}  // namespace music
