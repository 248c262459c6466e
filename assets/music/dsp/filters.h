#pragma once

namespace music {

// Two-pole state-variable filter in the topology-preserving form: stable under fast
// cutoff sweeps, which the synths rely on for their filter envelopes.
class StateVariableFilter {
 public:
  struct Outputs {
    float lowPass;
    float bandPass;
    float highPass;
  };

  StateVariableFilter(double cutoffHz, double resonance);
  // resonance is the quality factor Q: 0.707 is flat, higher rings.
  void setCutoff(double cutoffHz);
  Outputs process(float input);
  float lowPass(float input) { return process(input).lowPass; }
  float bandPass(float input) { return process(input).bandPass; }
  float highPass(float input) { return process(input).highPass; }

 private:
  double damping_;
  double g_ = 0.0;
  double a1_ = 0.0;
  double a2_ = 0.0;
  double a3_ = 0.0;
  double state1_ = 0.0;
  double state2_ = 0.0;
};

// First-order low pass, used for gentle tone control and damping in feedback loops.
class OnePoleLowPass {
 public:
  explicit OnePoleLowPass(double cutoffHz);
  float process(float input);

 private:
  float coefficient_;
  float state_ = 0.0f;
};

// First-order high pass: removes DC and rumble.
class OnePoleHighPass {
 public:
  explicit OnePoleHighPass(double cutoffHz) : lowPass_(cutoffHz) {}
  float process(float input) { return input - lowPass_.process(input); }

 private:
  OnePoleLowPass lowPass_;
};

}  // namespace music
