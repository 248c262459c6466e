/*
 * Checks loudness measurement, true peak, limiter and mastering on synthetic sines, whose correct
 * levels can be worked out by hand. The measuring functions are tested on their own first; the
 * mastering test then uses them to judge audio that was changed in place. No files are read, so a
 * failure here points at the signal code and not at a generated asset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "assets/music/dsp/stereo_buffer.h"
#include "assets/music/mastering/limiter.h"
#include "assets/music/mastering/loudness.h"
#include "assets/music/mastering/master.h"

namespace {

constexpr double kRate = 44100.0;

// Both channels carry the same wave in phase and differ only in amplitude.
music::StereoBuffer sine(double seconds, double hz, double leftAmplitude, double rightAmplitude,
                         double phase = 0.0) {
  music::StereoBuffer audio(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < audio.frames(); ++i) {
    const double value =
        std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate + phase);
    audio.left[i] = static_cast<float>(leftAmplitude * value);
    audio.right[i] = static_cast<float>(rightAmplitude * value);
  }
  return audio;
}

struct SineCase {
  double leftAmplitude;
  double rightAmplitude;
  double expectedLufs;
};

// A 997 Hz sine at full scale in one channel reads -3.01 LUFS, in both 0 LUFS.
TEST(IntegratedLoudness, MatchesReferenceSineLevels) {
  // Halving the amplitude costs 6.02 dB and leaving one channel silent another 3.01, which gives
  // the -9.03. Silence is expected to read as the finite floor of -70.
  const SineCase cases[] = {
      {1.0, 1.0, 0.0}, {0.1, 0.1, -20.0}, {1.0, 0.0, -3.01}, {0.0, 0.5, -9.03}, {0.0, 0.0, -70.0}};
  for (const SineCase& c : cases) {
    EXPECT_NEAR(music::integratedLoudness(sine(5.0, 997.0, c.leftAmplitude, c.rightAmplitude)),
                c.expectedLufs, 0.1)
        << c.leftAmplitude << " / " << c.rightAmplitude;
  }
}

TEST(IntegratedLoudness, WeightsBassLessThanPresence) {
  const double bass = music::integratedLoudness(sine(5.0, 40.0, 0.5, 0.5));
  const double presence = music::integratedLoudness(sine(5.0, 3000.0, 0.5, 0.5));
  EXPECT_LT(bass, presence - 3.0);
}

// A quiet passage far below the rest is gated out instead of pulling the figure down.
TEST(IntegratedLoudness, GatesQuietPassages) {
  // The second half drops by 60 dB to about -80 LUFS. A plain average over the whole length would
  // halve the power and read about -23, well outside the tolerance.
  music::StereoBuffer audio = sine(20.0, 997.0, 0.1, 0.1);
  for (std::size_t i = audio.frames() / 2; i < audio.frames(); ++i) {
    audio.left[i] *= 0.001f;
    audio.right[i] *= 0.001f;
  }
  EXPECT_NEAR(music::integratedLoudness(audio), -20.0, 0.1);
}

// At a quarter of the sample rate with a 45 degree phase every sample sits at 0.707 of the
// crest; the crests fall between them.
TEST(TruePeak, FindsCrestsBetweenSamples) {
  // The largest sample is only about 0.9 * 0.707 = 0.636, so a peak taken from the samples alone
  // would fail.
  const music::StereoBuffer audio = sine(0.5, kRate / 4.0, 0.9, 0.3, std::numbers::pi / 4.0);
  EXPECT_NEAR(music::truePeak(audio), 0.9, 0.01);
}

TEST(Limiter, HoldsEverySampleUnderTheCeiling) {
  for (float ceiling : {0.25f, 0.5f, 0.89f}) {
    music::StereoBuffer audio = sine(1.0, 220.0, 1.0, 0.7);
    // A single negative spike far over full scale, in one channel only, halfway through the tone.
    audio.right[22050] = -3.0f;
    music::limitPeaks(audio, ceiling);
    for (std::size_t i = 0; i < audio.frames(); ++i) {
      ASSERT_LE(std::abs(audio.left[i]), ceiling * 1.0001f) << "ceiling " << ceiling;
      ASSERT_LE(std::abs(audio.right[i]), ceiling * 1.0001f) << "ceiling " << ceiling;
    }
  }
}

TEST(Limiter, LeavesQuietAudioUntouched) {
  music::StereoBuffer audio = sine(0.5, 440.0, 0.4, 0.4);
  const music::StereoBuffer original = audio;
  music::limitPeaks(audio, 0.5f);
  // Exact equality: below the ceiling the limiter may neither scale, delay nor round a sample.
  EXPECT_EQ(audio.left, original.left);
  EXPECT_EQ(audio.right, original.right);
}

struct MasteringCase {
  double loudnessLufs;
  double ceilingDb;
};

// A tone with sharp spikes: louder targets force the limiter to hold the spikes back.
TEST(Mastering, ReachesLoudnessWithPeaksUnderTheCeiling) {
  const MasteringCase cases[] = {{-23.0, -1.0}, {-16.0, -1.0}, {-9.0, -1.0}, {-16.0, -6.0}};
  for (const MasteringCase& c : cases) {
    music::StereoBuffer audio = sine(4.0, 220.0, 0.05, 0.04);
    // Sixteen spikes, a quarter of a second apart, about 25 dB above the tone's 0.05; the right
    // channel's fall one frame later and point the other way.
    for (std::size_t i = 0; i < audio.frames(); i += 11025) {
      audio.left[i] = 0.9f;
      audio.right[i + 1] = -0.9f;
    }
    const music::MasteringResult result =
        music::masterToTarget(audio, {c.loudnessLufs, c.ceilingDb});
    EXPECT_NEAR(music::integratedLoudness(audio), c.loudnessLufs, 0.1) << c.loudnessLufs;
    // The reported loudness must describe the finished audio, not a measurement taken before the
    // last change to it.
    EXPECT_NEAR(result.loudnessLufs, music::integratedLoudness(audio), 1e-9);
    EXPECT_LE(music::toDecibels(music::truePeak(audio)), c.ceilingDb) << c.loudnessLufs;
  }
}

}  // namespace
