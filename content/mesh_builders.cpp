/*
 * Joins the CPU-side builders to the GPU upload: the single-mesh functions create their data,
 * upload it and drop the CPU copy as soon as the call ends. buildMeshList calls them in the fixed
 * order and has to match buildMeshListData entry for entry, since meshes are picked by position.
 */
#include "content/mesh_builders.h"

#include "content/builtin_meshes.h"
#include "content/embedded_content.h"
#include "content/glyph_mesh.h"
#include "content/mesh_list.h"
#include "content/procedural_meshes.h"

namespace content {

Mesh makeCornellBoxMesh(const gpu::GpuContext& gpu) {
  return uploadMesh(gpu, cornellBoxMeshData());
}

Mesh makeQuadMesh(const gpu::GpuContext& gpu) {
  return uploadMesh(gpu, quadMeshData());
}

Mesh makeCubeMesh(const gpu::GpuContext& gpu) {
  return uploadMesh(gpu, cubeMeshData());
}

Mesh makeCheckerSphereMesh(const gpu::GpuContext& gpu, core::Float4 a, core::Float4 b) {
  return uploadMesh(gpu, checkerSphereMeshData(a, b));
}

Mesh loadObjModel(const gpu::GpuContext& gpu) {
  return uploadMesh(gpu, objModelMeshData());
}

Mesh buildGlyphMesh(const gpu::GpuContext& gpu, platform::GlyphRasterizer& rasterizer,
                    char16_t code) {
  return uploadMesh(gpu, buildGlyphMeshData(rasterizer.rasterizeGlyph(code)));
}

std::vector<Mesh> buildMeshList(const gpu::GpuContext& gpu) {
  platform::GlyphRasterizer rasterizer;
  std::vector<Mesh> list;
  list.push_back(makeQuadMesh(gpu));
  // A missing model still takes its place as a mesh without buffers; skipping it would shift the
  // cube, the sphere and the glyphs by one.
  list.push_back(loadObjModel(gpu));
  list.push_back(makeCubeMesh(gpu));
  list.push_back(makeCheckerSphereMesh(gpu, {1, 1, 1, 1}, {1, 0, 0, 1}));
  for (const char16_t code : glyphCharacters()) {
    list.push_back(buildGlyphMesh(gpu, rasterizer, code));
  }
  return list;
}

}  // namespace content
