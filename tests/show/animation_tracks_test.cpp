/*
 * Checks the flight of the greeting letters, from the table of start times to the matrices placed
 * in a frame. A track carries a mesh number, five timed keys and an end time, and evaluating it at
 * a show time gives a model matrix, or nothing outside its span. The tests first pin the table and
 * the route's keys, then one track at its boundaries, and last the whole table evaluated together.
 * Expected counts and positions follow from the start times and the five-second route, so changing
 * either means reworking them.
 */
#include "show/animation_tracks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "content/mesh_list.h"
#include "show/greeting_tracks.h"

namespace show {
namespace {

// Matrices here act on row vectors, so the translation is row 3 and its last element should be 1.
core::Float4 translation(const core::Matrix& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
}

// Within a word the starts are one 0.2 s slot apart, and a usual word break leaves one slot empty:
// 54.6 is followed by 55.0. The groups hold 11, 7, 6, 5, 8, 7, 6, 8 and 15 letters, 73 in total.
TEST(GreetingTracks, SeventyThreeLettersStartingOnTheirSlots) {
  // Each group's letters 0.2 s apart; the gaps are word breaks.
  const float expectedStarts[] = {
      54.0f, 54.2f, 54.4f, 54.6f, 55.0f, 55.2f, 55.4f, 55.8f, 56.0f, 56.2f, 56.4f,  // 1
      58.4f, 58.6f, 58.8f, 59.0f, 59.2f, 59.4f, 59.6f,                              // 2
      61.6f, 61.8f, 62.0f, 62.2f, 62.4f, 62.6f,                                     // 3
      64.6f, 64.8f, 65.0f, 65.2f, 65.4f,                                            // 4
      67.4f, 67.6f, 67.8f, 68.2f, 68.4f, 68.6f, 68.8f, 69.0f,                       // 5
      71.0f, 71.2f, 71.4f, 71.6f, 71.8f, 72.0f, 72.2f,                              // 6
      74.2f, 74.4f, 74.6f, 75.0f, 75.2f, 75.4f,                                     // 7
      77.4f, 77.6f, 77.8f, 78.0f, 78.2f, 78.4f, 78.6f, 78.8f,                       // 8
      80.8f, 81.0f, 81.2f, 82.2f, 82.4f, 82.6f, 82.8f, 83.0f, 83.2f, 83.4f, 83.6f,  // 9
      83.8f, 84.0f, 84.2f, 84.4f};
  const auto tracks = greetingTracks();
  ASSERT_EQ(tracks.size(), std::size(expectedStarts));
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // Fatal, because the next check indexes the keys.
    ASSERT_EQ(tracks[i].keys.size(), 5u) << i;
    EXPECT_FLOAT_EQ(tracks[i].keys[0].time, expectedStarts[i]) << i;
    EXPECT_FLOAT_EQ(tracks[i].endTime, expectedStarts[i] + 5.0f) << i;
  }
  EXPECT_FLOAT_EQ(tracks.back().endTime, 89.4f);
}

TEST(GreetingTracks, RouteKeysAndTheirTurn) {
  const AnimationTrack track = makeGreetingTrack(6, 10.0f);
  const float offsets[] = {0.0f, 1.0f, 3.0f, 3.5f, 5.0f};
  const core::Float4 positions[] = {{-9, 5.2f, 7, 1},
                                    {-8, 5.2f, 8.7f, 1},
                                    {6.5f, 5.2f, 8.7f, 1},
                                    {8, 5.2f, 7.5f, 1},
                                    {8, 5.2f, 3, 1}};
  ASSERT_EQ(track.keys.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    // The start and the offsets are multiples of a half, which floats hold and add exactly, so no
    // tolerance is needed.
    EXPECT_EQ(track.keys[k].time, 10.0f + offsets[k]) << k;
    EXPECT_EQ(track.keys[k].position.x, positions[k].x) << k;
    EXPECT_EQ(track.keys[k].position.z, positions[k].z) << k;
    // The float nearest pi has the bits 0x40490FDB; the expected turn is the next float above it,
    // a difference that a tolerance would hide.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(track.keys[k].rotation.y), 0x40490FDCu) << k;
  }
  EXPECT_EQ(track.endTime, 15.0f);
}

// The numbers run on without gaps: 26 small letters from 6 to 31, 26 capitals from 32 to 57 and
// ten digits from 58 to 67. The space and the exclamation mark get 0.
TEST(GreetingTracks, MeshNumbersOfCharacters) {
  struct Case {
    char c;
    std::int32_t meshNumber;
  };
  const Case cases[] = {{'a', 6},  {'z', 31}, {'A', 32}, {'Z', 57},
                        {'0', 58}, {'9', 67}, {' ', 0},  {'!', 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(glyphMeshNumber(c.c), c.meshNumber) << c.c;
  }
  // The structure list has the Cornell box in front of meshList, so number - 2 is the
  // meshList entry of the character's glyph.
  for (char c : {'a', 'q', 'K', '7'}) {
    // For example 'q' is 16 places after 'a', which gives 6 + 16 = 22 and so entry 20 of meshList.
    EXPECT_EQ(static_cast<std::size_t>(glyphMeshNumber(c) - 2),
              content::glyphMeshIndex(static_cast<char16_t>(c)).value())
        << c;
  }
}

TEST(AnimationTracks, EdgeCasesOfOneTrack) {
  const float s = 54.0f;
  const AnimationTrack track = makeGreetingTrack(6, s);
  struct Case {
    const char* what;
    float showTime;
    bool active;
    core::Float4 position;
  };
  // Both ends of the span count as active, and nextafter gives the closest float outside each.
  // Halfway between keys 1 and 2, x is (-8 + 6.5) / 2 = -0.75. The empty positions of inactive
  // cases are not compared.
  const Case cases[] = {
      {"just before the start", std::nextafter(s, 0.0f), false, {}},
      {"at the start: key 0", s, true, {-9, 5.2f, 7, 1}},
      {"halfway between keys 1 and 2", s + 2.0f, true, {-0.75f, 5.2f, 8.7f, 1}},
      {"at key 2 the later segment puts it exactly on the key",
       s + 3.0f,
       true,
       {6.5f, 5.2f, 8.7f, 1}},
      {"at the end: key 4", s + 5.0f, true, {8, 5.2f, 3, 1}},
      {"a moment after the end", std::nextafter(s + 5.0f, 100.0f), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<core::Matrix> m = evaluateTrack(track, c.showTime);
    ASSERT_EQ(m.has_value(), c.active);
    if (m) {
      const core::Float4 p = translation(*m);
      EXPECT_NEAR(p.x, c.position.x, 1e-5f);
      EXPECT_NEAR(p.y, c.position.y, 1e-5f);
      EXPECT_NEAR(p.z, c.position.z, 1e-5f);
      EXPECT_NEAR(p.w, 1.0f, 1e-6f);
      // Turned half way round about y.
      EXPECT_NEAR(m->m[0][0], -1.0f, 1e-6f);
      // A half turn about y has a cosine of -1 in both of these diagonal elements.
      EXPECT_NEAR(m->m[2][2], -1.0f, 1e-6f);
    }
  }
}

TEST(AnimationTracks, TracksWithFewerThanTwoKeysAreNeverEvaluated) {
  AnimationTrack track = makeGreetingTrack(6, 1.0f);
  for (std::size_t keys : {0u, 1u}) {
    // The first round empties the list, so the single key of the second is a default one, not the
    // route's first. The end time stays at 6, which leaves the key count as the reason for
    // refusing the times within the span.
    track.keys.resize(keys);
    for (float t : {0.0f, 1.0f, 3.0f, 6.0f}) {
      EXPECT_FALSE(evaluateTrack(track, t).has_value()) << keys << " keys at " << t;
    }
  }
}

TEST(AnimationTracks, ActiveLettersOverTheShow) {
  struct Case {
    float showTime;
    std::size_t active;
  };
  // A letter counts when its start lies within the five seconds up to the show time, both ends
  // included. At 59.0 the first letter is just ending and the one starting at 59.0 already counts:
  // 11 + 4 = 15.
  const Case cases[] = {
      {53.99f, 0}, {54.0f, 1},  {59.0f, 15},  // all of group 1 and four of group 2
      {84.4f, 15},                            // all of group 9
      {89.4f, 1},  {89.41f, 0}, {100.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluateTracks(greetingTracks(), c.showTime).size(), c.active) << c.showTime;
  }
  std::size_t most = 0;
  // The sweep begins before the first letter and ends after the last, in steps far finer than the
  // 0.2 s slots.
  for (float t = 50.0f; t < 95.0f; t += 0.01f) {
    most = std::max(most, evaluateTracks(greetingTracks(), t).size());
  }
  EXPECT_EQ(most, 15u);
}

TEST(AnimationTracks, PlacementsFollowTableOrderWithTheirMeshNumbers) {
  const auto placements = evaluateTracks(greetingTracks(), 56.4f);
  const auto tracks = greetingTracks();
  // At 56.4 s the eleven letters of group 1 have started and none has ended, so placement i can be
  // compared with track i directly. The first letter is then at x = -8 + 0.7 * 14.5 = 2.15 and the
  // last still at -9.
  ASSERT_EQ(placements.size(), 11u);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    EXPECT_EQ(placements[i].meshNumber, tracks[i].meshNumber) << i;
  }
  // The first letter, 2.4 s into its route, is ahead of the last, which has just started.
  EXPECT_GT(translation(placements.front().modelMatrix).x,
            translation(placements.back().modelMatrix).x);
}

}  // namespace
}  // namespace show
