#include "show/animation_tracks.h"

#include <algorithm>

#include "content/placement.h"

namespace show {
namespace {

constexpr core::Float4 unitScale{1.0f, 1.0f, 1.0f, 1.0f};

// The last segment j with key j <= t <= key j + 1; segment 0 when none holds.
std::size_t findSegment(const std::vector<TrackKey>& keys, float showTime) {
  std::size_t segment = 0;
  for (std::size_t j = 0; j + 1 < keys.size(); ++j) {
    if (keys[j].time <= showTime && showTime <= keys[j + 1].time) {
      segment = j;
    }
  }
  return segment;
}

core::Matrix keyMatrix(const TrackKey& key) {
  return content::makeModelMatrix(key.position, key.rotation, unitScale);
}

// (1 - w) * to + w * from over all sixteen entries.
core::Matrix blendMatrices(const core::Matrix& from, const core::Matrix& to, float w) {
  core::Matrix blended;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      blended.m[row][col] = (1.0f - w) * to.m[row][col] + w * from.m[row][col];
    }
  }
  return blended;
}

}  // namespace

std::optional<core::Matrix> evaluateTrack(const AnimationTrack& track, float showTime) {
  if (track.keys.size() < 2 || showTime > track.endTime || showTime < track.keys[0].time) {
    return std::nullopt;
  }
  const std::size_t j = findSegment(track.keys, showTime);
  const TrackKey& from = track.keys[j];
  const TrackKey& to = track.keys[j + 1];
  // 1 at the segment's first key, 0 at its last; no lower clamp.
  const float w = std::min((to.time - showTime) / (to.time - from.time), 1.0f);
  return blendMatrices(keyMatrix(from), keyMatrix(to), w);
}

std::vector<TrackPlacement> evaluateTracks(std::span<const AnimationTrack> tracks, float showTime) {
  std::vector<TrackPlacement> placements;
  for (const AnimationTrack& track : tracks) {
    if (const std::optional<core::Matrix> matrix = evaluateTrack(track, showTime)) {
      placements.push_back({track.meshNumber, *matrix});
    }
  }
  return placements;
}

}  // namespace show
