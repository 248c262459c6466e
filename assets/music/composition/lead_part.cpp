#include <initializer_list>

#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

// A melody note: beats from the start of its phrase, length in beats, MIDI pitch.
struct MelodyNote {
  double beat;
  double beats;
  int pitch;
};

using Phrase = std::initializer_list<MelodyNote>;

// The theme over Am F C G Am G.
constexpr Phrase kTheme = {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 1, 72},    {3, 1, 69},
                           {4, 1.5, 72}, {5.5, 0.5, 69}, {6, 1, 72},    {7, 1, 74},
                           {8, 1.5, 76}, {9.5, 0.5, 74}, {10, 1, 76},   {11, 1, 79},
                           {12, 3, 74},  {15, 1, 71},    {16, 1.5, 76}, {17.5, 0.5, 74},
                           {18, 1, 72},  {19, 1, 76},    {20, 2, 74},   {22, 2, 79}};

// Long notes climbing to the leading tone over the build.
constexpr Phrase kClimb = {{0, 4, 72}, {4, 4, 74}, {8, 4, 76}, {12, 3, 80}};

// The greetings hook over F G Em Am, and its answer.
constexpr Phrase kHook = {{0, 1.5, 81}, {1.5, 0.5, 79}, {2, 1, 76},     {3, 1, 72},
                          {4, 1.5, 74}, {5.5, 0.5, 76}, {6, 1, 79},     {7, 1, 83},
                          {8, 1.5, 79}, {9.5, 0.5, 81}, {10, 1, 83},    {11, 1, 76},
                          {12, 3, 81},  {15, 0.5, 79},  {15.5, 0.5, 76}};
constexpr Phrase kAnswer = {{0, 1.5, 81}, {1.5, 0.5, 79}, {2, 1, 76},  {3, 1, 72},
                            {4, 1.5, 74}, {5.5, 0.5, 76}, {6, 1, 79},  {7, 1, 86},
                            {8, 1.5, 83}, {9.5, 0.5, 81}, {10, 1, 79}, {11, 1, 83},
                            {12, 4, 81}};

// Slow echoes of the hook in the breakdown.
constexpr Phrase kEcho = {{0, 2, 81}, {2, 2, 79}, {4, 2, 74}, {6, 2, 71}};

// The bright tune over the ball, ending on the borrowed D minor and the last A.
constexpr Phrase kBallTune = {{0, 0.5, 76},   {0.5, 0.5, 81}, {1, 1, 85},    {2, 0.5, 83},
                              {2.5, 0.5, 81}, {3, 1, 76},     {4, 1.5, 80},  {5.5, 0.5, 78},
                              {6, 1, 76},     {7, 1, 83},     {8, 1.5, 81},  {9.5, 0.5, 80},
                              {10, 1, 78},    {11, 1, 85},    {12, 1.5, 81}, {13.5, 0.5, 83},
                              {14, 2, 78},    {16, 2, 77},    {18, 2, 76},   {20, 8, 81}};

void addPhrase(Score& score, int bar, Phrase phrase, float velocity, int transpose = 0) {
  for (const MelodyNote& note : phrase) {
    score.lead.push_back(
        {timeAt(bar, note.beat), note.beats * kBeatSeconds, note.pitch + transpose, velocity});
  }
}

}  // namespace

void composeLead(Score& score) {
  addPhrase(score, bars::kTheme, kTheme, 0.75f);
  addPhrase(score, bars::kBuild, kClimb, 0.7f);
  addPhrase(score, bars::kGreetings, kHook, 1.0f);
  addPhrase(score, bars::kGreetings + 4, kAnswer, 1.0f);
  addPhrase(score, bars::kGreetings + 8, kHook, 1.0f);
  addPhrase(score, bars::kGreetings + 8, kHook, 0.55f, -12);  // the last hook, doubled
  addPhrase(score, bars::kBreakdown, kEcho, 0.6f);
  addPhrase(score, bars::kBall, kBallTune, 0.95f);
}

}  // namespace music
