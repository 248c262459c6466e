/*
 * Lists the instances and light points of the room for one show time. Screens and model come
 * first, because each takes the current instance count as its materialID; the ceiling, the ball
 * and the track letters follow and pass 0. Nothing here empties the scene or the light list, so
 * the caller does that before each build. Meshes are picked by number through one checked lookup
 * that throws, so an exception can leave the scene partly filled.
 */
#include "show/scene_schedule.h"

#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "content/placement.h"
#include "core/math.h"
#include "show/greeting_tracks.h"

namespace show {
namespace {

using raytracing::InstanceConstantBuffer;
using raytracing::MeshAccelerationStructure;
using raytracing::SceneAccelerationStructure;

// A little below pi/2, -pi/2 and pi: the screens face into the room.
const float quarterTurn = std::bit_cast<float>(0x3FC90FD8u);
// The bits of quarterTurn with the sign bit set, so the two side walls turn by exactly opposite
// angles.
const float backQuarterTurn = std::bit_cast<float>(0xBFC90FD8u);
// The same mantissa as quarterTurn with an exponent one higher, so exactly twice that angle.
const float halfTurn = std::bit_cast<float>(0x40490FD8u);

// effectTarget indexes SceneTextures::effectTargets and so must stay within 0 to 2.
struct ScreenPlacement {
  core::Float4 position;
  float turn;  // about y
  core::Float4 scale;
  std::size_t effectTarget;
};

// The two scales differ only in having x and z exchanged.
constexpr core::Float4 sideWallScale{1.0f, 1.95f, 3.4f, 0.0f};
constexpr core::Float4 endWallScale{3.4f, 1.95f, 1.0f, 0.0f};

// Screen i sits where light point i is.
const std::array<ScreenPlacement, 8> screens{{
    {screenLightPoints[0], quarterTurn, sideWallScale, 1},
    {screenLightPoints[1], quarterTurn, sideWallScale, 0},
    {screenLightPoints[2], quarterTurn, sideWallScale, 2},
    {screenLightPoints[3], backQuarterTurn, sideWallScale, 2},
    {screenLightPoints[4], backQuarterTurn, sideWallScale, 0},
    {screenLightPoints[5], backQuarterTurn, sideWallScale, 1},
    {screenLightPoints[6], halfTurn, endWallScale, 1},
    {screenLightPoints[7], halfTurn, endWallScale, 0},
}};

// Only the screens and the ceiling have an emit of their own; the model, the ball and the letters
// are given 0.
constexpr float screenEmit = 1.5f;
constexpr float screenKr = 1.5f;
constexpr float modelKr = 0.7f;
constexpr float ceilingEmit = 0.7f;
constexpr float ceilingKr = 0.1f;
constexpr float ballKr = 1.0f;
constexpr float letterKr = 0.8f;

// Scaled to 6 x 5 x 13 and moved to (0, 16, -7).
constexpr core::Matrix ceilingMatrix{{{6, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 13, 0}, {0, 16, -7, 1}}};

// The bounds check behind every placed mesh: with 5 structures, number 5 throws. The result refers
// into the caller's span and is not a copy.
const MeshAccelerationStructure& meshStructure(
    std::span<const MeshAccelerationStructure> structures, std::size_t number) {
  if (number >= structures.size()) {
    throw std::out_of_range("buildScene: no mesh structure " + std::to_string(number) + " of " +
                            std::to_string(structures.size()));
  }
  return structures[number];
}

InstanceConstantBuffer instanceConstants(const core::Matrix& modelMatrix, float emit, float kr,
                                         std::uint32_t materialID) {
  InstanceConstantBuffer constants;
  constants.modelMatrix = modelMatrix;
  constants.emit = emit;
  constants.kr = kr;
  constants.materialID = static_cast<std::int32_t>(materialID);
  return constants;
}

// Adds instance i and light point i in the same step, which keeps both lists in screen order. The
// instance count is read before the screen is added, so in an emptied scene the materialIDs run
// from 0 to 7.
void addScreens(SceneAccelerationStructure& scene, LightList& lights,
                const MeshAccelerationStructure& quad, const SceneTextures& textures) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenPlacement& screen = screens[i];
    const core::Matrix model =
        content::makeModelMatrix(screen.position, {0.0f, screen.turn, 0.0f, 0.0f}, screen.scale);
    raytracing::addTexturedInstance(
        scene, quad, textures.effectTargets[screen.effectTarget],
        instanceConstants(model, screenEmit, screenKr, raytracing::instanceCount(scene)));
    lights.push_back(screenLightPoints[i]);
  }
}

// Travels along +x from -9 at 86 s, bouncing between heights 4.5 and 5.5 and turning t
// radians about y.
core::Matrix ballMatrix(float showTime) {
  // The sine is 0 at the entry time, so the ball starts at its lowest point, and the absolute
  // value turns each downward half wave into another hop. At 87 s, |sin 1| is about 0.84: the
  // height is 5.34 and x is -8.
  const double bounce = std::fabs(std::sin(showTime - ballEntryTime));
  const core::Float4 position{showTime - 95.0f, static_cast<float>(bounce + 4.5), 8.7f, 0.0f};
  return content::makeModelMatrix(position, {0.0f, showTime, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.0f});
}

void addTrackInstances(SceneAccelerationStructure& scene,
                       std::span<const MeshAccelerationStructure> structures,
                       std::span<const AnimationTrack> tracks, float showTime) {
  for (const TrackPlacement& placement : evaluateTracks(tracks, showTime)) {
    // Track mesh numbers count from 1. Testing before the cast keeps a 0 from becoming a huge
    // unsigned index.
    if (placement.meshNumber < 1) {
      throw std::out_of_range("buildScene: track mesh number " +
                              std::to_string(placement.meshNumber));
    }
    // Number 6, for example, picks structure 5.
    const auto number = static_cast<std::size_t>(placement.meshNumber - 1);
    raytracing::addInstance(scene, meshStructure(structures, number),
                            instanceConstants(placement.modelMatrix, 0.0f, letterKr, 0));
  }
}

}  // namespace

void buildScene(SceneAccelerationStructure& scene, LightList& lights,
                std::span<const MeshAccelerationStructure> meshStructures,
                const SceneTextures& textures, float showTime,
                std::span<const AnimationTrack> tracks) {
  addScreens(scene, lights, meshStructure(meshStructures, screenMeshStructure), textures);
  // Eight screens are already listed, so the model gets materialID 8.
  raytracing::addTexturedInstance(
      scene, meshStructure(meshStructures, modelMeshStructure), textures.modelTexture,
      instanceConstants(core::matrixIdentity(), 0.0f, modelKr, raytracing::instanceCount(scene)));
  raytracing::addInstance(scene, meshStructure(meshStructures, ceilingMeshStructure),
                          instanceConstants(ceilingMatrix, ceilingEmit, ceilingKr, 0));
  // The ninth light point, appended after those of the eight screens.
  lights.push_back(ceilingLightPoint);
  // Strictly later: at exactly 86 s there is no ball yet.
  if (showTime > ballEntryTime) {
    raytracing::addInstance(scene, meshStructure(meshStructures, ballMeshStructure),
                            instanceConstants(ballMatrix(showTime), 0.0f, ballKr, 0));
  }
  addTrackInstances(scene, meshStructures, tracks, showTime);
}

void buildScene(SceneAccelerationStructure& scene, LightList& lights,
                std::span<const MeshAccelerationStructure> meshStructures,
                const SceneTextures& textures, float showTime) {
  buildScene(scene, lights, meshStructures, textures, showTime, greetingTracks());
}

}  // namespace show
