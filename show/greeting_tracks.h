#pragma once
// The greeting sequence: 73 letters that enter one after another between 54 and 89.4 s of
// show time, each on the same five-key route through the room.

#include <cstdint>
#include <span>

#include "show/animation_tracks.h"

namespace show {

// One group of greeting names: its first letter starts at firstStart, each following
// character 0.2 s later; a space is a skipped slot and has no track.
struct GreetingGroup {
  double firstStart;
  const char* text;
};

// The nine groups in the order they enter.
std::span<const GreetingGroup> greetingGroups();

// The mesh structure number of a letter or digit's glyph mesh; 0 for other characters.
std::int32_t glyphMeshNumber(char c);

// The five keys of the route, starting at `start`; endTime is the last key's time.
AnimationTrack makeGreetingTrack(std::int32_t meshNumber, float start);

// All 73 tracks in the order they start; built once.
std::span<const AnimationTrack> greetingTracks();

}  // namespace show
