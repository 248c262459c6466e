/*
 * Adds short notes whose filter closes quickly after the onset; each has fresh oscillators, filter
 * and envelope, advanced once per frame.
 */
#include "assets/music/instruments/pluck_synth.h"

#include <cmath>

#include "assets/music/dsp/envelope.h"
#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/oscillators.h"
#include "assets/music/instruments/sound.h"

namespace music {

void renderPlucks(std::span<const Note> notes, const Curve& brightness, StereoBuffer& out) {
  constexpr AdsrShape kShape{0.002, 0.2, 0.0, 0.08};
  for (const Note& note : notes) {
    const double frequency = noteFrequency(note.pitch);
    SawOscillator saw(frequency);
    PulseOscillator pulse(frequency * 1.003, 0.25);
    StateVariableFilter filter(frequency, 2.2);
    Envelope envelope(kShape, note.length);
    // Brightness is read once, at the onset, so a note keeps its opening: 300 Hz at 0, 2900 Hz at
    // 0.5, 5500 Hz at 1.
    const double opening = 300.0 + 5200.0 * brightness.at(note.start);
    const PanGains pan = panGains(note.pan);
    const double length = static_cast<double>(envelope.lengthInSamples()) / kSampleRate;
    ControlRate control;
    addStereoSound(out, note.start, length, [&](double t) {
      if (control.due()) {
        // Settles towards the note's own frequency, not zero. With 440 Hz and an opening of 2900
        // Hz it falls from 3340 Hz to about 1507 Hz after 60 ms.
        filter.setCutoff(frequency + opening * std::exp(-t / 0.06));
      }
      const float tone = filter.lowPass(0.6f * saw.next() + 0.4f * pulse.next());
      const float sample = tone * envelope.next() * note.velocity;
      return StereoSample{sample * pan.left, sample * pan.right};
    });
  }
}

}  // namespace music
