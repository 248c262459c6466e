#include "assets/music/composition/harmony.h"
#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

constexpr int kLowestPadNote = 55;  // G3

}  // namespace

// One sustained chord per bar, close-voiced around middle C, its lowest tone doubled an
// octave up for shimmer. The last chord is held into the fade.
void composePad(Score& score) {
  for (int bar = 0; bar < bars::kCount; ++bar) {
    std::vector<int> pitches = voiceInOctave(chordOfBar(bar), kLowestPadNote);
    pitches.push_back(pitches.front() + 12);
    const double beats = bar == bars::kFinalChord ? 7.0 : 4.0;
    for (int pitch : pitches) {
      score.pad.push_back({timeAt(bar), beats * kBeatSeconds, pitch, 0.8f});
    }
  }
}

}  // namespace music
