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

  // The camera's three quick slides: along the right wall towards the far screens, back
  // along it, and the swing up over the room. Each whoosh travels the way the camera goes.
  score.whooshes.push_back({16.223, 17.5 - 16.223, 0.7f, -0.7f, 0.7f});
  score.whooshes.push_back({29.926, 31.564 - 29.926, -0.7f, 0.7f, 0.7f});
  score.whooshes.push_back({44.149, 45.106 - 44.149, -0.5f, 0.5f, 0.8f});
}

}  // namespace music
