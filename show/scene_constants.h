#pragma once
// The per-frame constants of the ray tracing: where the camera is, how a pixel becomes a ray,
// the show time and the nine light points.

#include "shaders/raytracing_constants.h"
#include "show/camera_route.h"
#include "show/light_list.h"

namespace show {

// Writes the camera's eye (w 0) and inverse view-projection, the show time after the
// frame's clock advance and the light points in list order. The scene always holds nine
// points; should a list hold fewer, the missing points are zero, and extra points are not
// copied, so the record is never written past its end.
void fillSceneConstants(shaders::SceneConstantBuffer& constants, const CameraPose& pose,
                        float showTime, const LightList& lights);

}  // namespace show
