/*
 * Renders every note with its own oscillators, filter and envelope, so no phase or filter memory
 * carries over to the next.
 */
#include "assets/music/instruments/bass_synth.h"

#include <cmath>

#include "assets/music/dsp/envelope.h"
#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/oscillators.h"
#include "assets/music/instruments/sound.h"

namespace music {

void renderBass(std::span<const Note> notes, MonoBuffer& out) {
  constexpr AdsrShape kShape{0.003, 0.15, 0.75, 0.06};
  for (const Note& note : notes) {
    const double frequency = noteFrequency(note.pitch);
    SawOscillator saw(frequency);
    SineOscillator sine(frequency);
    StateVariableFilter filter(frequency, 1.1);
    Envelope envelope(kShape, note.length);
    const double length = static_cast<double>(envelope.lengthInSamples()) / kSampleRate;
    ControlRate control;
    addSound(out, note.start, length, [&](double t) {
      if (control.due()) {
        // At velocity 1 the cutoff starts at 1720 Hz and is near 709 Hz after 90 ms; softer notes
        // open less and sound duller.
        filter.setCutoff(120.0 + 1600.0 * note.velocity * std::exp(-t / 0.09));
      }
      const double tone = filter.lowPass(saw.next()) + 0.7 * sine.next();
      // Saturating before the envelope keeps the drive constant while the note fades.
      return static_cast<float>(std::tanh(1.3 * tone) * envelope.next() * note.velocity);
    });
  }
}

}  // namespace music
