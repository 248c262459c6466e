/*
 * Releases the show's content, emptying members by assignment or clear, while the constant buffers
 * and screen passes go through their own destroy functions.
 */
#include "show/show_content.h"

namespace show {

void destroyShowContent(ShowContent& content) {
  content.denoiseTargets = {};
  for (gpu::ConstantBuffer& buffer : content.spriteOffsetBuffers) {
    gpu::destroyConstantBuffer(buffer);
  }
  for (gpu::ConstantBuffer& buffer : content.glyphBuffers) {
    gpu::destroyConstantBuffer(buffer);
  }
  passes::destroyScreenPasses(content.passes);
  content.rayTracingPipeline = {};
  // Goes before meshStructures, because its instances point into that vector.
  content.scene = {};
  content.meshStructures.clear();
  content.modelTexture = {};
  content.cornellBoxMesh = {};
  content.meshList.clear();
  content.outputCopies = {};
  content.effectTargets = {};
}

}  // namespace show
