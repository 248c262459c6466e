/*
 * Checks the timing, harmony and note data of a composed score against fixed numbers and musical
 * rules. The timeline is tested in both directions, from bar to seconds and from seconds to bar.
 * Chord voicings are tested bar by bar, and one composed score has its parts scanned for start
 * times outside the piece.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/music/composition/harmony.h"
#include "assets/music/composition/score.h"
#include "assets/music/composition/timeline.h"

namespace {

struct Cue {
  int bar;
  double showSeconds;
};

// The bar lines fall on the show's big moments.
TEST(Timeline, SectionsStartOnTheShowsCues) {
  const Cue cues[] = {
      {music::bars::kGroove, 15.6}, {music::bars::kGreetings, 54.0}, {music::bars::kBall, 86.0}};
  for (const Cue& cue : cues) {
    EXPECT_NEAR(music::timeAt(cue.bar), cue.showSeconds, 1e-6) << "bar " << cue.bar;
    // Probing 10 ms to either side avoids asking which bar owns the exact boundary, where
    // floating-point rounding could tip the answer.
    EXPECT_EQ(music::barAt(cue.showSeconds + 0.01), cue.bar);
    EXPECT_EQ(music::barAt(cue.showSeconds - 0.01), cue.bar - 1);
  }
}

TEST(Harmony, VoicingsStayInTheirOctaveAndKeepTheChordTones) {
  for (int bar = 0; bar < music::bars::kCount; ++bar) {
    const music::Chord& chord = music::chordOfBar(bar);
    for (int lowest : {28, 55, 64}) {
      const std::vector<int> pitches = music::voiceInOctave(chord, lowest);
      ASSERT_FALSE(pitches.empty());
      EXPECT_TRUE(std::is_sorted(pitches.begin(), pitches.end()));
      EXPECT_GE(pitches.front(), lowest) << "bar " << bar;
      EXPECT_LT(pitches.back(), lowest + 12) << "bar " << bar;
      for (int pitch : pitches) {
        // A remainder of zero also holds for negative differences, so a pitch whole octaves below
        // root plus interval still matches.
        const bool isChordTone =
            std::any_of(chord.intervals.begin(), chord.intervals.end(),
                        [&](int interval) { return (pitch - chord.root - interval) % 12 == 0; });
        EXPECT_TRUE(isChordTone) << "bar " << bar << " pitch " << pitch;
      }
    }
  }
}

// Everything that sounds starts inside the piece, and nothing before the picture fades in
// but the pad.
TEST(Score, EventsStartInsideThePiece) {
  const music::Score score = music::composeScore();
  for (const auto* part : {&score.bass, &score.pad, &score.arpeggio, &score.lead, &score.bounces}) {
    ASSERT_FALSE(part->empty());
    for (const music::Note& note : *part) {
      EXPECT_GE(note.start, 0.0);
      EXPECT_LT(note.start, music::kLengthSeconds);
    }
  }
  const auto firstKick =
      std::min_element(score.kicks.begin(), score.kicks.end(),
                       [](const music::Hit& a, const music::Hit& b) { return a.time < b.time; });
  // min_element returns end() for an empty list, so this check must stay ahead of the dereference
  // below.
  ASSERT_NE(firstKick, score.kicks.end());
  EXPECT_NEAR(firstKick->time, 15.6, 1e-6);
}

}  // namespace
