#pragma once
// Meshes that travel through the ray-traced scene on fixed timetables. Each key becomes a
// model matrix and the two matrices around the show time are blended entry by entry.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/types.h"

namespace show {

struct TrackKey {
  float time = 0.0f;      // show time, seconds; keys ascend
  core::Float4 position;  // w = 1
  core::Float4 rotation;  // angles about x, y, z in radians, w = 0
};

struct AnimationTrack {
  // 1-based into the mesh acceleration structures (entry 0 is the Cornell box), so
  // meshNumber - 2 is the meshList position.
  std::int32_t meshNumber = 0;
  std::vector<TrackKey> keys;  // fewer than two: never evaluated
  float endTime = 0.0f;        // evaluated while the show time is at most this
};

// Where an active track puts its mesh this frame.
struct TrackPlacement {
  std::int32_t meshNumber = 0;
  core::Matrix modelMatrix;
};

// The model matrix of the track at showTime, or nothing when the track is inactive (before
// its first key, after endTime, or with fewer than two keys). Where two segments share the
// key time, the later segment is used.
std::optional<core::Matrix> evaluateTrack(const AnimationTrack& track, float showTime);

// Every active track in table order.
std::vector<TrackPlacement> evaluateTracks(std::span<const AnimationTrack> tracks, float showTime);

}  // namespace show
