/*
 * Renders a melody by adding each note to whatever the output buffer already holds. A note builds
 * its own oscillators, filters and envelope, and addStereoSound calls the lambda once per frame to
 * advance them. Pitch bend and cutoff are refreshed only on frames where ControlRate is due,
 * beginning with the first.
 */
#include "assets/music/instruments/lead_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/music/dsp/envelope.h"
#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/oscillators.h"
#include "assets/music/instruments/sound.h"

namespace music {
namespace {

// Vibrato in semitones: starts after a quarter second and fades in.
double vibrato(double t) {
  // Depth is 0 until 0.25 s, 0.09 semitones at 0.4 s, and stays at 0.18 from 0.55 s on.
  const double depth = 0.18 * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
  return depth * std::sin(2.0 * std::numbers::pi * 5.5 * t);
}

}  // namespace

void renderLead(std::span<const Note> notes, StereoBuffer& out) {
  constexpr AdsrShape kShape{0.008, 0.4, 0.7, 0.25};
  const PanGains leftPan = panGains(-0.35f);
  const PanGains rightPan = panGains(0.35f);
  for (const Note& note : notes) {
    SawOscillator leftSaw(noteFrequency(note.pitch - 0.08), 0.0);
    SawOscillator rightSaw(noteFrequency(note.pitch + 0.08), 0.37);
    PulseOscillator sub(noteFrequency(note.pitch - 12), 0.5);
    StateVariableFilter leftFilter(2000.0, 1.2);
    StateVariableFilter rightFilter(2000.0, 1.2);
    Envelope envelope(kShape, note.length);
    // Taken from the envelope rather than note.length, so the sound runs for as many samples as
    // the envelope reports.
    const double length = static_cast<double>(envelope.lengthInSamples()) / kSampleRate;
    ControlRate control;
    addStereoSound(out, note.start, length, [&](double t) {
      if (control.due()) {
        const double bend = vibrato(t);
        leftSaw.setFrequency(noteFrequency(note.pitch - 0.08 + bend));
        rightSaw.setFrequency(noteFrequency(note.pitch + 0.08 + bend));
        // Falls from 5000 Hz at the onset towards 1600 Hz, passing about 2850 Hz at 0.3 s.
        const double cutoff = 1600.0 + 3400.0 * std::exp(-t / 0.3);
        leftFilter.setCutoff(cutoff);
        rightFilter.setCutoff(cutoff);
      }
      const float low = 0.3f * sub.next();
      const float left = leftFilter.lowPass(leftSaw.next() + low);
      const float right = rightFilter.lowPass(rightSaw.next() + low);
      const float level = 0.5f * envelope.next() * note.velocity;
      return StereoSample{level * (left * leftPan.left + right * rightPan.left),
                          level * (left * leftPan.right + right * rightPan.right)};
    });
  }
}

}  // namespace music
