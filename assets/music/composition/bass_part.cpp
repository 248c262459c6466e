#include "assets/music/composition/harmony.h"
#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

constexpr int kLowestBassNote = 28;  // E1

void addNote(Score& score, int bar, double beat, double beats, int pitch, float velocity) {
  score.bass.push_back({timeAt(bar, beat), beats * kBeatSeconds, pitch, velocity});
}

// Off-beat eighths, with a jump to the octave at the end of every second bar.
void offBeatBar(Score& score, int bar, int root) {
  for (int beat = 0; beat < 4; ++beat) {
    const bool jump = beat == 3 && bar % 2 == 0;
    addNote(score, bar, beat + 0.5, 0.4, jump ? root + 12 : root, 0.9f);
  }
}

// The rolling sixteenths of the theme and greetings: three notes after every kick.
void rollingBar(Score& score, int bar, int root) {
  for (int beat = 0; beat < 4; ++beat) {
    addNote(score, bar, beat + 0.25, 0.2, root, 0.75f);
    addNote(score, bar, beat + 0.5, 0.2, root + 12, 0.95f);
    addNote(score, bar, beat + 0.75, 0.2, root, 0.7f);
  }
}

void drivingBar(Score& score, int bar, int root) {
  for (int eighth = 0; eighth < 8; ++eighth) {
    addNote(score, bar, eighth * 0.5, 0.42, root, eighth % 2 == 0 ? 0.7f : 0.9f);
  }
}

// The ball's bass bounces between root and octave on every eighth.
void bouncingBar(Score& score, int bar, int root) {
  for (int eighth = 0; eighth < 8; ++eighth) {
    addNote(score, bar, eighth * 0.5, 0.35, eighth % 2 == 0 ? root : root + 12, 0.85f);
  }
}

// The figure of each bar. The last bar of the build, the breakdown and the fill are left
// without bass, so that its return marks the drop and the ball.
void addBar(Score& score, int bar, int root) {
  if (bar < bars::kTheme) {
    offBeatBar(score, bar, root);
  } else if (bar < bars::kBuild) {
    rollingBar(score, bar, root);
  } else if (bar < bars::kGreetings - 1) {
    drivingBar(score, bar, root);
  } else if (bar >= bars::kGreetings && bar < bars::kBreakdown) {
    rollingBar(score, bar, root);
  } else if (bar >= bars::kBall) {
    bouncingBar(score, bar, root);
  }
}

}  // namespace

void composeBass(Score& score) {
  for (int bar = bars::kGroove; bar < bars::kFinalChord; ++bar) {
    addBar(score, bar, rootAtOrAbove(chordOfBar(bar), kLowestBassNote));
  }
  const int finalRoot = rootAtOrAbove(chordOfBar(bars::kFinalChord), kLowestBassNote);
  addNote(score, bars::kFinalChord, 0, 6, finalRoot, 1.0f);
}

}  // namespace music
