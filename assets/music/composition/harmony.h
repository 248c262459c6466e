#pragma once

#include <vector>

namespace music {

// A chord as its root (MIDI pitch class 0 to 11, 9 = A) and the intervals above it.
struct Chord {
  int root;
  std::vector<int> intervals;
};

// The chord of each bar of the piece: A minor until the ball appears, then A major.
const Chord& chordOfBar(int bar);

// The chord tones placed inside [lowest, lowest + 12): close voicings that move by small
// steps from one chord to the next.
std::vector<int> voiceInOctave(const Chord& chord, int lowest);

// MIDI pitch of the chord's root in the octave starting at `lowest`.
int rootAtOrAbove(const Chord& chord, int lowest);

}  // namespace music
