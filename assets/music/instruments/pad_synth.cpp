/*
 * Adds notes built from several detuned saws to the output. For each note the voices are set up
 * from two parallel tables, then run frame by frame, panned into a left and a right sum, and
 * filtered once per side. The random generator lives outside the note loop, so a change in the
 * order of notes or the number of voices alters the values later notes draw.
 */
#include "assets/music/instruments/pad_synth.h"

#include <array>
#include <cmath>
#include <vector>

#include "assets/music/dsp/envelope.h"
#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/oscillators.h"
#include "assets/music/dsp/random.h"
#include "assets/music/instruments/sound.h"

namespace music {
namespace {

// Paired by index with kVoicePans, so both tables need the same length. The detunes sum to zero
// and so do the pans, which keeps the note as a whole in tune and centred.
constexpr std::array<double, 5> kDetuneCents = {-13.0, -6.0, 0.0, 6.5, 12.5};
constexpr std::array<float, 5> kVoicePans = {-0.85f, 0.45f, 0.0f, -0.45f, 0.85f};

}  // namespace

void renderPad(std::span<const Note> notes, const Curve& cutoffHz, StereoBuffer& out) {
  constexpr AdsrShape kShape{0.35, 0.8, 0.8, 0.9};
  Random phases(83);
  for (const Note& note : notes) {
    std::vector<SawOscillator> saws;
    std::vector<PanGains> pans;
    for (std::size_t voice = 0; voice < kDetuneCents.size(); ++voice) {
      const double frequency = noteFrequency(note.pitch + kDetuneCents[voice] / 100.0);
      saws.emplace_back(frequency, 0.5 + 0.5 * phases.bipolar());
      pans.push_back(panGains(kVoicePans[voice]));
    }
    StateVariableFilter leftFilter(1000.0, 0.8);
    StateVariableFilter rightFilter(1000.0, 0.8);
    Envelope envelope(kShape, note.length);
    const double length = static_cast<double>(envelope.lengthInSamples()) / kSampleRate;
    ControlRate control;
    addStereoSound(out, note.start, length, [&](double t) {
      if (control.due()) {
        // The curve runs on show time, not note time: half a second into a note that starts at 10
        // s, it is read at 10.5 s.
        const double cutoff = cutoffHz.at(note.start + t);
        leftFilter.setCutoff(cutoff);
        rightFilter.setCutoff(cutoff * 1.04);
      }
      float left = 0.0f;
      float right = 0.0f;
      for (std::size_t voice = 0; voice < saws.size(); ++voice) {
        const float sample = saws[voice].next();
        left += sample * pans[voice].left;
        right += sample * pans[voice].right;
      }
      const float level = 0.12f * envelope.next() * note.velocity;
      return StereoSample{leftFilter.lowPass(left) * level, rightFilter.lowPass(right) * level};
    });
  }
}

}  // namespace music
