#pragma once
// Everything the loading sequence builds for the frame loop, owned by the driver from
// loading to shut-down.

#include <array>
#include <vector>

#include "content/mesh.h"
#include "gpu/constant_buffer.h"
#include "gpu/texture.h"
#include "passes/screen_passes.h"

namespace show {

inline constexpr std::size_t glyphBufferCount = 256;

struct ShowContent {
  std::array<gpu::RenderTexture, 3> effectTargets;  // the pictures on the room's screens
  std::array<gpu::RenderTexture, 3> outputCopies;   // ray-traced colour, normal, position
  content::Mesh cornellBoxMesh;
  std::vector<content::Mesh> meshList;
  gpu::Texture modelTexture;
  passes::ScreenPasses passes;
  std::array<gpu::ConstantBuffer, glyphBufferCount> glyphBuffers;  // one matrix per draw
  std::array<gpu::ConstantBuffer, 2> spriteOffsetBuffers;
};

// Releases the content in the reverse order of its creation.
void destroyShowContent(ShowContent& content);

}  // namespace show
