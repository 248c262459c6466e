#pragma once
// The meshes built at start-up, uploaded: the Cornell box, and the list of meshes in its
// fixed order (see mesh_list.h).

#include <vector>

#include "content/mesh.h"
#include "platform/glyph_rasterizer.h"

namespace content {

Mesh makeCornellBoxMesh(const gpu::GpuContext& gpu);
Mesh makeQuadMesh(const gpu::GpuContext& gpu);
Mesh makeCubeMesh(const gpu::GpuContext& gpu);
Mesh makeCheckerSphereMesh(const gpu::GpuContext& gpu, core::Float4 a, core::Float4 b);
// The embedded model; a mesh without buffers when the executable has none. Throws
// ContentError when the model cannot be read.
Mesh loadObjModel(const gpu::GpuContext& gpu);
Mesh buildGlyphMesh(const gpu::GpuContext& gpu, platform::GlyphRasterizer& rasterizer,
                    char16_t code);

// All 66 entries in meshList order. Throws PlatformError when the lettering font is
// missing and ContentError when the embedded model cannot be read.
std::vector<Mesh> buildMeshList(const gpu::GpuContext& gpu);

}  // namespace content
