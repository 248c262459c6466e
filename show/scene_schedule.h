#pragma once
// What the ray-traced room holds at one show time: eight glowing screens showing the effect
// targets, the textured model, the glowing ceiling panel, the bouncing ball after 86 s and
// the greeting letters, with the nine light points.

#include <span>

#include "gpu/texture.h"
#include "raytracing/acceleration_structures.h"
#include "show/animation_tracks.h"
#include "show/light_list.h"

namespace show {

// Mesh structure numbers: entry 0 is the Cornell box (never placed), entry k + 1 is meshList
// entry k.
inline constexpr std::size_t screenMeshStructure = 1;
inline constexpr std::size_t modelMeshStructure = 2;
inline constexpr std::size_t ceilingMeshStructure = 3;
inline constexpr std::size_t ballMeshStructure = 4;

// The ball enters in the first frame after this show time.
inline constexpr float ballEntryTime = 86.0f;

struct SceneTextures {
  std::span<const gpu::RenderTexture, 3> effectTargets;
  const gpu::Texture& modelTexture;
};

// Adds, to an emptied scene and light list, the textured instances first (screens 0 to 7,
// then the model), so that each one's materialID is its own position in the list, then the
// ceiling panel, the ball while showTime > 86, and one instance per active track. Appends the
// nine light points. Throws std::out_of_range when meshStructures lacks a mesh it places.
void buildScene(raytracing::SceneAccelerationStructure& scene, LightList& lights,
                std::span<const raytracing::MeshAccelerationStructure> meshStructures,
                const SceneTextures& textures, float showTime,
                std::span<const AnimationTrack> tracks);

// The same with the greeting tracks of the show.
void buildScene(raytracing::SceneAccelerationStructure& scene, LightList& lights,
                std::span<const raytracing::MeshAccelerationStructure> meshStructures,
                const SceneTextures& textures, float showTime);

}  // namespace show
