// The coloured-mesh program as the box and text passes run it: vertices placed by the
// transposed product that setMatrix writes, opaque vertex colours, depth tested in 0..1.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/math.h"
#include "gpu/gpu_buffer.h"
#include "passes_fixture.h"
#include "texels.h"

namespace passes_test {
namespace {

constexpr core::Float4 yellow{1.0f, 1.0f, 0.0f, 0.0f};
constexpr core::Float4 teal{0.2f, 0.4f, 0.6f, 0.5f};
constexpr core::Float4 orange{0.9f, 0.5f, 0.1f, 0.5f};

struct Triangle {
  gpu::GpuBuffer vertices;
  gpu::GpuBuffer indices;
};

class ColoredMeshTest : public PassesFixture {
 protected:
  void SetUp() override {
    PassesFixture::SetUp();
    for (gpu::ConstantBuffer& buffer : matrixBuffers) {
      gpu::createConstantBuffer(gpu, buffer);
    }
  }
  void TearDown() override {
    for (gpu::ConstantBuffer& buffer : matrixBuffers) {
      gpu::destroyConstantBuffer(buffer);
    }
    PassesFixture::TearDown();
  }

  // The lower-left quarter of clip space at depth z, in one colour.
  Triangle lowerLeftTriangle(float z, core::Float4 colour) {
    const std::array<core::Vertex, 3> vertices{{
        {{-1.0f, -1.0f, z, 1.0f}, colour, {}},
        {{0.0f, -1.0f, z, 1.0f}, colour, {}},
        {{-1.0f, 0.0f, z, 1.0f}, colour, {}},
    }};
    const std::array<std::uint32_t, 3> indices{0, 1, 2};
    Triangle triangle;
    gpu::uploadVertexBuffer(gpu, triangle.vertices, vertices.data(), sizeof(core::Vertex),
                            sizeof vertices);
    gpu::uploadIndexBuffer(gpu, triangle.indices, indices.data(), sizeof indices);
    return triangle;
  }

  // Draws the triangles in order on the box pass's target, each with its own matrix buffer,
  // as the text drawing does: the transposed world-view-projection product.
  void drawOnBoxTarget(std::initializer_list<const Triangle*> triangles,
                       const core::Matrix& clipFromModel) {
    const gpu::RenderTexture& target = effectTargets[2];
    gpu::ScreenPass& pass = passes.boxPass;
    gpu::resetFrameAllocator(gpu);
    softgpu::CommandList& list = gpu::openOnTarget(gpu, pass, target);
    frameLists.push_back(&list);
    gpu::clearTarget(pass, target);
    std::size_t slot = 0;
    for (const Triangle* triangle : triangles) {
      gpu::setMatrix(matrixBuffers[slot], list, core::matrixTranspose(clipFromModel));
      gpu::drawIndexedMesh(triangle->vertices, list, triangle->indices);
      ++slot;
    }
    gpu::endPass(pass);
    submitFrame();
  }

  core::Float4 at(float u, float v) const { return texelAtUv(*effectTargets[2].color, u, v); }

  std::array<gpu::ConstantBuffer, 2> matrixBuffers;
};

TEST_F(ColoredMeshTest, PlacedByTheProductAndOpaqueInTheVertexColour) {
  const Triangle triangle = lowerLeftTriangle(0.5f, teal);
  drawOnBoxTarget({&triangle}, core::matrixTranslation(1.0f, 1.0f, 0.0f));
  // Moved by (1, 1) into the upper-right quarter; alpha 1 replaces the yellow.
  EXPECT_TRUE(nearlyEqualRgb(at(0.6f, 0.6f), teal)) << at(0.6f, 0.6f);
  EXPECT_TRUE(nearlyEqualRgb(at(0.1f, 0.1f), yellow)) << at(0.1f, 0.1f);
  EXPECT_TRUE(nearlyEqualRgb(at(0.9f, 0.9f), yellow)) << at(0.9f, 0.9f);
}

TEST_F(ColoredMeshTest, NearerMeshWinsWhicheverIsDrawnFirst) {
  const Triangle nearer = lowerLeftTriangle(0.25f, teal);
  const Triangle farther = lowerLeftTriangle(0.75f, orange);
  for (const bool nearerFirst : {true, false}) {
    SCOPED_TRACE(nearerFirst);
    if (nearerFirst) {
      drawOnBoxTarget({&nearer, &farther}, core::matrixIdentity());
    } else {
      drawOnBoxTarget({&farther, &nearer}, core::matrixIdentity());
    }
    EXPECT_TRUE(nearlyEqualRgb(at(0.1f, 0.1f), teal)) << at(0.1f, 0.1f);
  }
}

}  // namespace
}  // namespace passes_test
