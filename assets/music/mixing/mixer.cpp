/*
 * Turns a score into the finished stereo mix, before mastering. Instruments render into separate
 * stems of equal length, the pad gets its level curve, and the kick ducks some of the stems. Echo
 * and room sends are then taken from those adjusted stems, and the dry sum, echoes and room are
 * added together. Low-frequency cleanup and the closing fade run last, on the sum.
 */
#include "assets/music/mixing/mixer.h"

#include <cmath>
#include <future>
#include <numbers>

#include "assets/music/composition/automation.h"
#include "assets/music/composition/timeline.h"
#include "assets/music/dsp/filters.h"
#include "assets/music/dsp/reverb.h"
#include "assets/music/dsp/sample_rate.h"
#include "assets/music/dsp/stereo_delay.h"
#include "assets/music/instruments/bass_synth.h"
#include "assets/music/instruments/cymbals.h"
#include "assets/music/instruments/drums.h"
#include "assets/music/instruments/knock_synth.h"
#include "assets/music/instruments/lead_synth.h"
#include "assets/music/instruments/pad_synth.h"
#include "assets/music/instruments/pluck_synth.h"
#include "assets/music/instruments/transitions.h"
#include "assets/music/mixing/sidechain.h"

namespace music {
namespace {

const PanGains kCentre = panGains(0.0f);

// One buffer per instrument, so that level, ducking and sends can differ between them. Mono stems
// get their position when they are mixed; stereo stems already carry theirs. A new stem must also
// be added to the constructor, to renderStems and to the mixes that should hear it.
struct Stems {
  MonoBuffer kick, clap, snare, impact, bass;
  StereoBuffer hats, crashes, risers, whooshes, pad, plucks, lead, knocks;

  explicit Stems(std::size_t frames)
      : kick(frames),
        clap(frames),
        snare(frames),
        impact(frames),
        bass(frames),
        hats(frames),
        crashes(frames),
        risers(frames),
        whooshes(frames),
        pad(frames),
        plucks(frames),
        lead(frames),
        knocks(frames) {}
};

Stems renderStems(const Score& score) {
  Stems stems(kFrameCount);
  // Every stem has its own buffer and its own noise, so the heaviest ones can render on
  // other cores beside the rest with the same result.
  auto pad =
      std::async(std::launch::async, [&] { renderPad(score.pad, padCutoffHz(), stems.pad); });
  auto melody = std::async(std::launch::async, [&] {});
  renderKicks(score.kicks, stems.kick);
  renderClaps(score.claps, stems.clap);
  renderSnares(score.snares, stems.snare);
  renderImpacts(score.impacts, stems.impact);
  renderBass(score.bass, stems.bass);
  renderHats(score.closedHats, score.openHats, stems.hats);
  renderCrashes(score.crashes, stems.crashes);
  renderRisers(score.risers, stems.risers);
  renderWhooshes(score.whooshes, stems.whooshes);
  renderPlucks(score.arpeggio, pluckBrightness(), stems.plucks);
  renderLead(score.lead, stems.lead);
  renderKnocks(score.bounces, stems.knocks);
  // Waits for the pad thread, which writes into stems through a reference, and rethrows anything
  // it threw. This has to happen before stems is handed back.
  pad.get();
  melody.get();
  return stems;
}

// Reads the curve for every frame, with time in seconds from the start of the piece.
void applyLevel(StereoBuffer& stem, const Curve& level) {
  for (std::size_t i = 0; i < stem.frames(); ++i) {
    const auto gain = static_cast<float>(level.at(static_cast<double>(i) / kSampleRate));
    stem.left[i] *= gain;
    stem.right[i] *= gain;
  }
}

// One ducking signal drives three stems at different depths, strongest on the bass and lightest on
// the plucks. Since this runs before the sends are built, the echoes and the room receive the
// ducked pad and plucks too.
void duckUnderKick(Stems& stems, const Score& score) {
  const MonoBuffer ducking = kickDucking(score.kicks, kFrameCount, 0.22);
  applyDucking(stems.bass, ducking, 0.85f);
  applyDucking(stems.pad, ducking, 0.55f);
  applyDucking(stems.plucks, ducking, 0.35f);
}

// The direct sound. These gains are independent of the send gains below: the plucks enter here at
// 0.6 but reach the delay at 0.25, so changing one leaves the other as it was.
StereoBuffer dryMix(const Stems& stems) {
  StereoBuffer dry(kFrameCount);
  dry.mix(stems.kick, kCentre);
  dry.mix(stems.clap, panGains(-0.05f));
  dry.mix(stems.snare, panGains(0.05f));
  dry.mix(stems.impact, kCentre);
  dry.mix(stems.bass, kCentre);
  dry.mix(stems.hats, 0.36f);
  dry.mix(stems.crashes, 0.12f);
  dry.mix(stems.risers, 0.6f);
  dry.mix(stems.whooshes, 0.5f);
  dry.mix(stems.pad, 0.65f);
  dry.mix(stems.plucks, 0.6f);
  dry.mix(stems.lead, 0.5f);
  dry.mix(stems.knocks, 0.3f);
  return dry;
}

// Dotted-eighth echoes for the melodic parts.
StereoBuffer echoesOf(const Stems& stems) {
  StereoBuffer send(kFrameCount);
  send.mix(stems.plucks, 0.25f);
  send.mix(stems.lead, 0.3f);
  send.mix(stems.knocks, 0.3f);
  // Three quarters of a beat; at 120 beats per minute that would be 0.375 s.
  return pingPongDelay(
      send, {.delaySeconds = 0.75 * kBeatSeconds, .feedback = 0.45f, .toneCutoffHz = 3500.0});
}

// One shared room; the echoes go into it too, so they sit in the same space.
StereoBuffer roomOf(const Stems& stems, const StereoBuffer& echoes) {
  // Kick, impact, bass, hats and risers are not sent here, so they stay dry.
  StereoBuffer send(kFrameCount);
  send.mix(stems.clap, kCentre);
  send.mix(stems.snare, kCentre);
  send.mix(stems.pad, 0.5f);
  send.mix(stems.plucks, 0.3f);
  send.mix(stems.lead, 0.35f);
  send.mix(stems.knocks, 0.4f);
  send.mix(stems.crashes, 0.1f);
  send.mix(stems.whooshes, 0.3f);
  send.mix(echoes, 0.4f);
  return reverberate(send, {.preDelaySeconds = 0.02, .roomSize = 0.86f, .damping = 0.35f});
}

// Half-cosine fade from full level at kFadeOutStart to exact zero at kFadeOutEnd.
void fadeOut(StereoBuffer& mix) {
  for (std::size_t i = 0; i < mix.frames(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    // Clamped so that the gain holds at 1 before the fade and at 0 after it. A quarter of the way
    // through, the gain is about 0.85, and halfway it is 0.5.
    const double progress =
        std::fmin(std::fmax((t - kFadeOutStart) / (kFadeOutEnd - kFadeOutStart), 0.0), 1.0);
    const auto gain = static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * progress)));
    mix.left[i] *= gain;
    mix.right[i] *= gain;
  }
}

// High-passes both sides at 22 Hz, around the lower limit of hearing. Each side has its own filter
// because the filter carries state from sample to sample.
void removeRumble(StereoBuffer& mix) {
  OnePoleHighPass left(22.0);
  OnePoleHighPass right(22.0);
  for (std::size_t i = 0; i < mix.frames(); ++i) {
    mix.left[i] = left.process(mix.left[i]);
    mix.right[i] = right.process(mix.right[i]);
  }
}

}  // namespace

StereoBuffer mixPiece(const Score& score) {
  Stems stems = renderStems(score);
  // Level and ducking must come before the sends, or the echoes and the room would carry the
  // unadjusted stems.
  applyLevel(stems.pad, padLevel());
  duckUnderKick(stems, score);
  const StereoBuffer echoes = echoesOf(stems);
  const StereoBuffer room = roomOf(stems, echoes);

  StereoBuffer mix = dryMix(stems);
  // The echoes are heard directly here and a second time through the room, which already contains
  // them.
  mix.mix(echoes, 0.75f);
  mix.mix(room, 0.9f);
  removeRumble(mix);
  // Comes after the high pass, whose decaying state could otherwise leave small values behind the
  // fade. Frames past the end are thus exactly zero, which encodeWave writes without dither.
  fadeOut(mix);
  return mix;
}

}  // namespace music
