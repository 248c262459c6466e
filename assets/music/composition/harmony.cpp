#include "assets/music/composition/harmony.h"

#include <algorithm>
#include <array>

#include "assets/music/composition/timeline.h"

namespace music {
namespace {

const Chord kAMinor{9, {0, 3, 7, 10}};
const Chord kFMajor{5, {0, 4, 7, 11}};
const Chord kCMajor{0, {0, 4, 7, 14}};
const Chord kGMajor{7, {0, 4, 7, 2}};
const Chord kDMinor{2, {0, 3, 7, 10}};
const Chord kEMajor{4, {0, 4, 7, 10}};
const Chord kEMinor{4, {0, 3, 7, 10}};
const Chord kAMajor{9, {0, 4, 7, 14}};
const Chord kEMajorBright{4, {0, 4, 7, 14}};
const Chord kFSharpMinor{6, {0, 3, 7, 10}};
const Chord kDMajor{2, {0, 4, 7, 11}};

// One chord per bar. The groove and theme walk the minor loop i-VI-III-VII; the build
// climbs to the dominant E, which resolves deceptively onto F at the greetings; the
// greetings loop IV-V-iii-vi; the fill's E resolves onto A major for the ball, and the
// ending borrows D minor before the last A major chord.
const std::array<const Chord*, bars::kCount> kProgression = {
    // intro, bars 0-6
    &kAMinor, &kAMinor, &kFMajor, &kCMajor, &kGMajor, &kFMajor, &kEMajor,
    // groove, bars 7-14
    &kAMinor, &kFMajor, &kCMajor, &kGMajor, &kAMinor, &kFMajor, &kCMajor, &kGMajor,
    // theme, bars 15-20
    &kAMinor, &kFMajor, &kCMajor, &kGMajor, &kAMinor, &kGMajor,
    // build, bars 21-24
    &kFMajor, &kGMajor, &kAMinor, &kEMajor,
    // greetings, bars 25-36
    &kFMajor, &kGMajor, &kEMinor, &kAMinor, &kFMajor, &kGMajor, &kEMinor, &kAMinor, &kFMajor,
    &kGMajor, &kEMinor, &kAMinor,
    // breakdown and fill, bars 37-39
    &kFMajor, &kGMajor, &kEMajor,
    // ball, bars 40-44
    &kAMajor, &kEMajorBright, &kFSharpMinor, &kDMajor, &kDMinor,
    // final chord, bar 45
    &kAMajor};

int pitchClass(int pitch) {
  return ((pitch % 12) + 12) % 12;
}

}  // namespace

const Chord& chordOfBar(int bar) {
  return *kProgression[static_cast<std::size_t>(std::clamp(bar, 0, bars::kCount - 1))];
}

std::vector<int> voiceInOctave(const Chord& chord, int lowest) {
  std::vector<int> pitches;
  for (int interval : chord.intervals) {
    const int pitchClassOfTone = pitchClass(chord.root + interval);
    pitches.push_back(lowest + pitchClass(pitchClassOfTone - lowest));
  }
  std::sort(pitches.begin(), pitches.end());
  pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
  return pitches;
}

int rootAtOrAbove(const Chord& chord, int lowest) {
  return lowest + pitchClass(chord.root - lowest);
}

}  // namespace music
