#include <array>

#include "assets/music/composition/harmony.h"
#include "assets/music/composition/parts.h"
#include "assets/music/composition/timeline.h"

namespace music {
namespace {

constexpr int kLowestArpeggioNote = 64;  // E4
constexpr int kFirstBar = 3;

// Indices into the chord tones (voiced upwards over two octaves) for the sixteenths of a
// bar: up and down in the minor part, leaping in the ball's major part.
constexpr std::array<int, 16> kWavePattern = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 2};
constexpr std::array<int, 16> kLeapPattern = {0, 2, 1, 3, 2, 4, 3, 5, 0, 4, 1, 5, 2, 4, 3, 5};

std::vector<int> toneLadder(int bar) {
  std::vector<int> tones = voiceInOctave(chordOfBar(bar), kLowestArpeggioNote);
  const std::size_t count = tones.size();
  for (std::size_t i = 0; i < count; ++i) {
    tones.push_back(tones[i] + 12);
  }
  return tones;
}

// The arpeggio creeps in during the intro and stays quiet in the sparse bars.
float barLevel(int bar) {
  if (bar < bars::kGroove) {
    return 0.2f + 0.12f * static_cast<float>(bar - kFirstBar);
  }
  return bar >= bars::kGreetings ? 0.9f : 0.75f;
}

}  // namespace

void composeArpeggio(Score& score) {
  for (int bar = kFirstBar; bar < bars::kFinalChord; ++bar) {
    const std::vector<int> tones = toneLadder(bar);
    const auto& pattern = bar >= bars::kBall ? kLeapPattern : kWavePattern;
    for (int step = 0; step < 16; ++step) {
      const int index = pattern[static_cast<std::size_t>(step)];
      const int pitch = tones[static_cast<std::size_t>(index) % tones.size()];
      const float accent = step % 4 == 0 ? 1.0f : 0.7f;
      const float pan = step % 2 == 0 ? -0.4f : 0.4f;
      score.arpeggio.push_back({timeAt(bar, step * 0.25), 0.5 * 0.25 * kBeatSeconds, pitch,
                                barLevel(bar) * accent, pan});
    }
  }
}

}  // namespace music
