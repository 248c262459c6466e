/*
 * Fills the constants slot by slot: the loop runs over the record's light slots, not the list's
 * entries, so points from an earlier frame never linger.
 */
#include "show/scene_constants.h"

#include <algorithm>

namespace show {

void fillSceneConstants(shaders::SceneConstantBuffer& constants, const CameraPose& pose,
                        float showTime, const LightList& lights) {
  constants.cameraPos = pose.eye;
  constants.invViewProj = pose.invViewProj;
  constants.time = showTime;
  for (std::size_t i = 0; i < shaders::lightPointCount; ++i) {
    constants.lightPos[i] = i < lights.size() ? lights[i] : core::Float4{};
  }
}

}  // namespace show
