#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

// The build thins out towards the drop: the hats stop two bars before it, the kick's
// quarters one bar before it.
constexpr int kBuildWithoutHats = bars::kGreetings - 2;
constexpr int kLastBuildBar = bars::kGreetings - 1;

bool inSection(int bar, int first, int end) {
  return bar >= first && bar < end;
}

// A roll of evenly spaced snare hits over [fromBeat, toBeat) of a bar, growing louder.
void addSnareRoll(Score& score, int bar, double fromBeat, double toBeat, double step,
                  float fromVelocity, float toVelocity) {
  const int count = static_cast<int>((toBeat - fromBeat) / step + 0.5);
  for (int i = 0; i < count; ++i) {
    const float progress = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 1;
    const float velocity = fromVelocity + (toVelocity - fromVelocity) * progress;
    score.snares.push_back({timeAt(bar, fromBeat + i * step), velocity});
  }
}

void addKicks(Score& score, int bar) {
  const bool drums = inSection(bar, bars::kGroove, kLastBuildBar) ||
                     inSection(bar, bars::kGreetings, bars::kBreakdown) ||
                     inSection(bar, bars::kFill, bars::kFinalChord);
  if (drums) {
    for (int beat = 0; beat < 4; ++beat) {
      score.kicks.push_back({timeAt(bar, beat), 1.0f});
    }
  }
  if (bar == kLastBuildBar) {  // eighths that stop a beat before the drop
    for (int eighth = 0; eighth < 6; ++eighth) {
      score.kicks.push_back({timeAt(bar, eighth * 0.5), 0.75f + 0.04f * eighth});
    }
  }
  if (bar == bars::kFinalChord) {
    score.kicks.push_back({timeAt(bar), 1.0f});
  }
}

void addClaps(Score& score, int bar) {
  const bool backbeat = inSection(bar, bars::kGroove, bars::kBuild) ||
                        inSection(bar, bars::kGreetings, bars::kBreakdown) ||
                        inSection(bar, bars::kBall, bars::kFinalChord);
  if (backbeat) {
    score.claps.push_back({timeAt(bar, 1), 0.9f});
    score.claps.push_back({timeAt(bar, 3), 1.0f});
  }
}

void addSnares(Score& score, int bar) {
  if (bar == bars::kGroove - 1) {
    addSnareRoll(score, bar, 0, 2, 0.5, 0.15f, 0.35f);
    addSnareRoll(score, bar, 2, 4, 0.25, 0.4f, 0.8f);
  }
  if (inSection(bar, bars::kBuild, bars::kGreetings)) {
    const int stage = bar - bars::kBuild;  // quarters, eighths, sixteenths, then faster
    const double steps[] = {1.0, 0.5, 0.25, 0.125};
    const double end = stage == 3 ? 3.0 : 4.0;
    addSnareRoll(score, bar, 0, end, steps[stage], 0.3f + 0.18f * stage, 0.45f + 0.18f * stage);
  }
  const bool phraseEnd = bar == bars::kGreetings + 3 || bar == bars::kGreetings + 7;
  if (phraseEnd) {
    addSnareRoll(score, bar, 3, 4, 0.25, 0.5f, 0.8f);
  }
  if (bar == bars::kBreakdown - 1 || bar == bars::kFinalChord - 1) {
    addSnareRoll(score, bar, 2, 4, 0.25, 0.45f, 0.9f);
  }
  if (bar == bars::kFill) {
    addSnareRoll(score, bar, 0, 4, 0.25, 0.25f, 1.0f);
  }
}

// Sixteenths swelling into the beat's entry, closed hats on the off-beats while the groove
// settles, then sixteenths with an open hat on every "and" once the theme is in.
void addHats(Score& score, int bar) {
  if (inSection(bar, bars::kGroove - 2, bars::kGroove)) {
    const int first = (bar - (bars::kGroove - 2)) * 16;
    for (int step = 0; step < 16; ++step) {
      const float rise = static_cast<float>(first + step) / 32.0f;
      score.closedHats.push_back({timeAt(bar, step * 0.25), 0.1f + 0.35f * rise});
    }
    return;
  }
  const bool offBeats =
      inSection(bar, bars::kGroove, bars::kTheme) || inSection(bar, bars::kBreakdown, bars::kFill);
  const bool sixteenths = inSection(bar, bars::kTheme, kBuildWithoutHats) ||
                          inSection(bar, bars::kGreetings, bars::kBreakdown) ||
                          inSection(bar, bars::kFill, bars::kFinalChord);
  const bool ghosts = inSection(bar, bars::kGroove + 4, bars::kTheme);
  for (int beat = 0; beat < 4; ++beat) {
    if (ghosts) {  // the second half of the groove picks up quiet sixteenths
      score.closedHats.push_back({timeAt(bar, beat + 0.25), 0.25f});
      score.closedHats.push_back({timeAt(bar, beat + 0.75), 0.3f});
    }
    if (offBeats) {
      score.closedHats.push_back({timeAt(bar, beat + 0.5), bar >= bars::kBreakdown ? 0.5f : 0.8f});
    }
    if (sixteenths) {
      score.closedHats.push_back({timeAt(bar, beat), 0.55f});
      score.closedHats.push_back({timeAt(bar, beat + 0.25), 0.35f});
      score.openHats.push_back({timeAt(bar, beat + 0.5), 0.7f});
      score.closedHats.push_back({timeAt(bar, beat + 0.75), 0.45f});
    }
  }
}

}  // namespace

void composeDrums(Score& score) {
  for (int bar = 0; bar < bars::kCount; ++bar) {
    addKicks(score, bar);
    addClaps(score, bar);
    addSnares(score, bar);
    addHats(score, bar);
  }
}

}  // namespace music
