#pragma once

#include <cstddef>

namespace music {

// Length of the piece: 101.25 s of 44.1 kHz stereo.
constexpr std::size_t kFrameCount = 4'465'125;
constexpr double kLengthSeconds = 101.25;

// 112.5 beats per minute puts the bar lines on the show's big moments: with the first bar
// at 2/3 s, bar 7 starts at 15.6 s (the camera starts to move), bar 25 at 54 s (the
// greetings) and bar 40 at 86 s (the ball).
constexpr double kBeatSeconds = 60.0 / 112.5;
constexpr double kBarSeconds = 4.0 * kBeatSeconds;
constexpr double kFirstBarSeconds = 2.0 / 3.0;

// Show time of a beat (fractions allowed) inside a bar.
constexpr double timeAt(double bar, double beat = 0.0) {
  return kFirstBarSeconds + bar * kBarSeconds + beat * kBeatSeconds;
}

// The bar that is playing at a show time.
constexpr int barAt(double seconds) {
  return static_cast<int>((seconds - kFirstBarSeconds) / kBarSeconds);
}

// The sections of the piece, as first bars.
namespace bars {
constexpr int kIntro = 0;        // pad swell while the picture fades in
constexpr int kGroove = 7;       // the beat arrives with the first camera move
constexpr int kTheme = 15;       // the lead enters
constexpr int kBuild = 21;       // snare roll and riser towards the greetings
constexpr int kGreetings = 25;   // the main hook, while the letters fly
constexpr int kBreakdown = 37;   // drums out, echoes of the hook
constexpr int kFill = 39;        // drums return and rise into the change
constexpr int kBall = 40;        // A major, bouncier, while the ball bounces
constexpr int kFinalChord = 45;  // the last chord rings out
constexpr int kCount = 46;
}  // namespace bars

// The piece fades to digital silence before its last frame.
constexpr double kFadeOutStart = 98.2;
constexpr double kFadeOutEnd = 101.0;

}  // namespace music
