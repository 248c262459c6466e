#pragma once
// The GPU side of the show that every frame works with: the device, the loading bar's pass
// and buffers (the time buffer and the quad serve the frame too), the frame's command lists,
// the content built while loading, the camera route and the light points.

#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/gpu_context.h"
#include "gpu/screen_pass.h"
#include "show/camera_route.h"
#include "show/light_list.h"
#include "show/progress_screen.h"
#include "show/show_content.h"

namespace show {

struct ShowState {
  gpu::GpuContext gpu;
  gpu::ScreenPass progressPass;
  gpu::ConstantBuffer timeBuffer;
  gpu::GpuBuffer screenQuad;
  FrameLists frameLists;
  ShowContent content;
  CameraRoute camera;
  LightList lights;
  // The composite shows the a-trous filter's output instead of the raw ray-traced colour.
  bool denoise = false;
};

}  // namespace show
