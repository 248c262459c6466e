/*
 * Passes the constant vertex array to uploadVertexBuffer, with one QuadVertex as the stride.
 */
#include "gpu/screen_quad.h"

namespace gpu {

bool uploadScreenQuad(const GpuContext& gpu, GpuBuffer& screenQuad) {
  return uploadVertexBuffer(gpu, screenQuad, screenQuadVertices.data(), sizeof(core::QuadVertex),
                            sizeof(screenQuadVertices));
}

}  // namespace gpu
