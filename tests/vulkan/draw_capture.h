#pragma once
// Records what softgpu's raster passes draw, as they execute: for each command list, the
// target before its first draw, every draw with the pipeline, vertices, indices, constant
// buffers, textures and samplers it read, and the target the list left. A replay on another
// device can then draw exactly what the show drew and be compared with softgpu's picture.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "softgpu/api/pipeline_state.h"
#include "softgpu/api/resource.h"
#include "softgpu/commands/command_observer.h"
#include "softgpu/commands/execution_state.h"

namespace vulkan_test {

// A texture's texels, rows packed without padding, top row first.
struct CapturedTexture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  softgpu::Format format = softgpu::Format::UNKNOWN;
  std::vector<std::byte> texels;
};

struct CapturedDraw {
  const softgpu::PipelineState* pipeline = nullptr;
  std::uint32_t vertexStride = 0;
  std::vector<std::byte> vertices;     // the whole bound vertex buffer
  std::vector<std::uint32_t> indices;  // the index buffer's indices, or 0, 1, ... n - 1
  // What the root signature binds, by register number: bN, tN, sN.
  std::map<std::uint32_t, std::vector<std::byte>> constantBuffers;
  std::map<std::uint32_t, CapturedTexture> textures;
  std::map<std::uint32_t, softgpu::StaticSamplerDesc> samplers;
  softgpu::Viewport viewport;
  softgpu::Rect scissor;
};

// One command list that drew into a colour target.
struct CapturedPass {
  std::string listName;
  CapturedTexture colourBefore;  // after the list's clears, before its first draw
  CapturedTexture depthBefore;   // D32_FLOAT; empty when no depth target was bound
  std::vector<CapturedDraw> draws;
  CapturedTexture colourAfter;  // as the list left it
};

CapturedTexture snapshot(const softgpu::Resource& texture);

// Installed as softgpu's command observer while it lives. Lists must be executed one at a
// time, with endList() after each, so that each list's target is read as that list left it.
class DrawCapture final : public softgpu::CommandObserver {
 public:
  DrawCapture();
  ~DrawCapture() override;
  DrawCapture(const DrawCapture&) = delete;
  DrawCapture& operator=(const DrawCapture&) = delete;

  void observe(const softgpu::ObservedCommand& command) override;
  bool readsTargets() const override { return true; }
  void endList();
  // The passes captured so far (lists without draws are left out); empties the record.
  std::vector<CapturedPass> takePasses();

 private:
  void captureDraw(const softgpu::ObservedCommand& command);

  std::vector<CapturedPass> passes_;
  bool open_ = false;                              // passes_.back() belongs to the running list
  const softgpu::Resource* openTarget_ = nullptr;  // its colour target
};

}  // namespace vulkan_test
