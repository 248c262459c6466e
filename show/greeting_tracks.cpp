#include "show/greeting_tracks.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace show {
namespace {

constexpr double slotSpacing = 0.2;

// Words inside a group are separated by skipped slots, one per space.
constexpr std::array<GreetingGroup, 9> groups{{
    {54.0, "Nova Kip Lumi"},
    {58.4, "Pixelry"},
    {61.6, "Quartz"},
    {64.6, "Ember"},
    {67.4, "Arc Prism"},
    {71.0, "Moonbit"},
    {74.2, "Zed Fox"},
    {77.4, "Haloform"},
    {80.8, "all    Nightwalkers"},
}};

// One unit in the last place above pi: the letters face back along the route.
const float turnedAround = std::bit_cast<float>(0x40490FDCu);

struct RouteKey {
  float offset;  // seconds after the track's start
  core::Float4 position;
};

constexpr std::array<RouteKey, 5> route{{
    {0.0f, {-9.0f, 5.2f, 7.0f, 1.0f}},
    {1.0f, {-8.0f, 5.2f, 8.7f, 1.0f}},
    {3.0f, {6.5f, 5.2f, 8.7f, 1.0f}},
    {3.5f, {8.0f, 5.2f, 7.5f, 1.0f}},
    {5.0f, {8.0f, 5.2f, 3.0f, 1.0f}},
}};

std::vector<AnimationTrack> buildGreetingTracks() {
  std::vector<AnimationTrack> tracks;
  for (const GreetingGroup& group : groups) {
    const std::size_t length = std::strlen(group.text);
    for (std::size_t slot = 0; slot < length; ++slot) {
      const std::int32_t meshNumber = glyphMeshNumber(group.text[slot]);
      if (meshNumber == 0) {
        continue;
      }
      const auto start = static_cast<float>(group.firstStart + slotSpacing * slot);
      tracks.push_back(makeGreetingTrack(meshNumber, start));
    }
  }
  return tracks;
}

}  // namespace

std::span<const GreetingGroup> greetingGroups() {
  return groups;
}

// The glyph meshes follow the Cornell box and four other meshes: "a".."z" from 6,
// "A".."Z" from 32, "0".."9" from 58.
std::int32_t glyphMeshNumber(char c) {
  if (c >= 'a' && c <= 'z') {
    return 6 + (c - 'a');
  }
  if (c >= 'A' && c <= 'Z') {
    return 32 + (c - 'A');
  }
  if (c >= '0' && c <= '9') {
    return 58 + (c - '0');
  }
  return 0;
}

AnimationTrack makeGreetingTrack(std::int32_t meshNumber, float start) {
  AnimationTrack track;
  track.meshNumber = meshNumber;
  for (const RouteKey& key : route) {
    track.keys.push_back({start + key.offset, key.position, {0.0f, turnedAround, 0.0f, 0.0f}});
  }
  track.endTime = track.keys.back().time;
  return track;
}

std::span<const AnimationTrack> greetingTracks() {
  static const std::vector<AnimationTrack> tracks = buildGreetingTracks();
  return tracks;
}

}  // namespace show
