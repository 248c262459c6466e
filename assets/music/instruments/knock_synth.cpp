/*
 * Renders knocks from a sine body and a faster-fading overtone, each note panned to its own place.
 * The sound rings for a fixed time whatever the note's length.
 */
#include "assets/music/instruments/knock_synth.h"

#include <cmath>
#include <numbers>

#include "assets/music/dsp/oscillators.h"
#include "assets/music/instruments/sound.h"

namespace music {

void renderKnocks(std::span<const Note> notes, StereoBuffer& out) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  for (const Note& note : notes) {
    const double frequency = noteFrequency(note.pitch);
    const PanGains pan = panGains(note.pan);
    double phase = 0.0;
    double overtonePhase = 0.0;
    addStereoSound(out, note.start, 1.5, [&](double t) {
      // The body starts 35% sharp and is 13% sharp after 12 ms: for A4, 594 Hz falling towards 440
      // Hz.
      const double drop = 1.0 + 0.35 * std::exp(-t / 0.012);
      phase += frequency * drop / kSampleRate;
      // A ratio that is not a whole number makes the overtone inharmonic, like a struck object.
      overtonePhase += 3.9 * frequency / kSampleRate;
      const double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.3);
      const double overtone = 0.35 * std::sin(kTwoPi * overtonePhase) * std::exp(-t / 0.05);
      const double attack = std::fmin(t / 0.001, 1.0);
      const auto sample = static_cast<float>((body + overtone) * attack * note.velocity);
      return StereoSample{sample * pan.left, sample * pan.right};
    });
  }
}

}  // namespace music
