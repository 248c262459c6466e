#pragma once
// The show's raster passes on softgpu, run with the show's own step functions and content
// (glyph meshes, the Cornell box, the glyph and sprite buffers), one command list at a time
// so that a DrawCapture records each pass.

#include <map>
#include <memory>
#include <string>

#include "draw_capture.h"
#include "gpu/screen_pass.h"
#include "passes/screen_frame.h"
#include "shaders/screen_constants.h"
#include "show/show_content.h"
#include "softgpu/presentation/surface.h"

namespace vulkan_test {

// Captured passes by their command list's name (the pass name: "backgroundPassA", ...).
using CapturedFrame = std::map<std::string, CapturedPass>;

class ShowScreens {
 public:
  ShowScreens();
  ~ShowScreens();
  ShowScreens(const ShowScreens&) = delete;
  ShowScreens& operator=(const ShowScreens&) = delete;

  // The screen steps of the frame at the show time: the two backgrounds, the titles, the
  // welcome banner, the box with the greeting banner, the sprite, and the composite of
  // the line-grid picture of the same frame standing in for the ray-traced colour.
  CapturedFrame captureFrame(float showTime);
  // One loading-screen frame at the fraction, drawn by the show's own progress screen.
  CapturedPass captureLoadingBar(float fraction);
  // The a-trous filter (no frame draws it) over the three effect targets of the last frame:
  // colour the line grid, normal the circles, world position the box picture.
  CapturedPass captureFilter(const shaders::FilterConstants& constants);

 private:
  void runListsOneByOne(DrawCapture& capture);

  gpu::GpuContext gpu_;
  std::unique_ptr<show::ShowContent> content_;
  gpu::RenderTexture colourCopy_;  // outputCopies[0]
  gpu::RenderTexture filtered_;
  std::shared_ptr<softgpu::DescriptorHeap> filterHeap_;  // the three effect targets' views
  gpu::ConstantBuffer timeBuffer_;
  gpu::GpuBuffer screenQuad_;
  gpu::ScreenPass progressPass_;
  passes::FrameLists frameLists_;
};

}  // namespace vulkan_test
