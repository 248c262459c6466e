#pragma once

#include "assets/music/dsp/sample_rate.h"

namespace music {

// Frequency of a MIDI note number (69 = A4 = 440 Hz); fractional numbers bend the pitch.
double noteFrequency(double midiNote);

// Band-limited sawtooth and pulse: the jump of each cycle is smoothed with a polynomial
// step (PolyBLEP), which removes most of the aliasing that naive waves fold back.
class SawOscillator {
 public:
  explicit SawOscillator(double frequencyHz, double startPhase = 0.0);
  void setFrequency(double frequencyHz) { increment_ = frequencyHz / kSampleRate; }
  float next();

 private:
  double phase_;
  double increment_;
};

class PulseOscillator {
 public:
  PulseOscillator(double frequencyHz, double width, double startPhase = 0.0);
  void setFrequency(double frequencyHz) { increment_ = frequencyHz / kSampleRate; }
  float next();

 private:
  double phase_;
  double increment_;
  double width_;
};

class SineOscillator {
 public:
  explicit SineOscillator(double frequencyHz, double startPhase = 0.0);
  void setFrequency(double frequencyHz) { increment_ = frequencyHz / kSampleRate; }
  float next();

 private:
  double phase_;
  double increment_;
};

}  // namespace music
