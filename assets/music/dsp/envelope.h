#pragma once

#include <cstddef>

namespace music {

// Attack, decay and release in seconds; sustain as a level from 0 to 1.
struct AdsrShape {
  double attack;
  double decay;
  double sustain;
  double release;
};

// Note envelope for a gate of known length: a linear attack, then exponential approaches
// to the sustain level and, after the gate closes, towards silence (-60 dB after the
// release time).
class Envelope {
 public:
  Envelope(const AdsrShape& shape, double gateSeconds);

  float next();
  bool finished() const { return finished_; }
  // Number of samples the note needs, release included.
  std::size_t lengthInSamples() const;

 private:
  AdsrShape shape_;
  std::size_t gateSamples_;
  std::size_t position_ = 0;
  double level_ = 0.0;
  double attackStep_;
  double decayCoefficient_;
  double releaseCoefficient_;
  bool finished_ = false;
};

}  // namespace music
