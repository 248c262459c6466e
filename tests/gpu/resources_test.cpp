// Buffers, textures, render textures and the constant-buffer rules.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "gpu/constant_buffer.h"
#include "gpu/gpu_buffer.h"
#include "gpu/screen_quad.h"
#include "gpu/texture.h"
#include "gpu_fixture.h"

namespace gpu_test {
namespace {

using softgpu::ResourceStates;

TEST_F(GpuFixture, BufferCountsFollowSizeAndStride) {
  gpu::GpuBuffer quad;
  ASSERT_TRUE(gpu::uploadScreenQuad(gpu, quad));
  EXPECT_EQ(quad.count, 6u);
  // Three position floats, four colour floats and two texture coordinates make 36 bytes; six
  // vertices make the 216 bytes checked below.
  EXPECT_EQ(quad.stride, 36u);
  EXPECT_EQ(quad.vertexView.sizeInBytes, 216u);
  EXPECT_EQ(quad.vertexView.bufferLocation, quad.resource->gpuVirtualAddress());
  EXPECT_EQ(std::memcmp(quad.resource->memory().data(), gpu::screenQuadVertices.data(), 216), 0);

  const std::array<std::uint32_t, 6> indices{0, 1, 2, 2, 3, 0};
  gpu::GpuBuffer indexBuffer;
  // The last argument is a size in bytes, not a count: 24 bytes of 4-byte indices give the 6
  // below.
  ASSERT_TRUE(gpu::uploadIndexBuffer(gpu, indexBuffer, indices.data(), 24));
  EXPECT_EQ(indexBuffer.count, 6u);
  EXPECT_EQ(indexBuffer.indexView.format, softgpu::Format::R32_UINT);

  gpu::GpuBuffer noStride;
  // With stride 0 the count cannot come from a division; the upload still succeeds and the count
  // stays 0.
  ASSERT_TRUE(gpu::uploadVertexBuffer(gpu, noStride, indices.data(), 0, 24));
  EXPECT_EQ(noStride.count, 0u);
}

TEST_F(GpuFixture, UploadBufferOfARefusedSizeIsNull) {
  // One tebibyte, more than the device grants. Both creation helpers report the refusal by
  // returning null, so callers have to test the result.
  EXPECT_EQ(gpu::createUploadBuffer(gpu, std::uint64_t{1} << 40, nullptr), nullptr);
  EXPECT_EQ(gpu::createDefaultBuffer(gpu, std::uint64_t{1} << 40, ResourceStates::COMMON), nullptr);
  const auto buffer = gpu::createDefaultBuffer(gpu, 1024, ResourceStates::UNORDERED_ACCESS);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->state(), ResourceStates::UNORDERED_ACCESS);
}

TEST_F(GpuFixture, RenderTextureRestsReadyToBeSampled) {
  gpu::RenderTexture target;
  gpu::createRenderTexture(gpu, target, "target");
  // Two state bits at once, 0x80 and 0x40, hence the comparison as a number; an extra or absent
  // bit fails.
  EXPECT_EQ(static_cast<std::uint32_t>(target.color->state()), 0xC0u);
  EXPECT_EQ(target.depth->state(), ResourceStates::DEPTH_WRITE);
  EXPECT_EQ(target.scissor.right, 800);
  EXPECT_EQ(target.scissor.bottom, 600);
}

TEST_F(GpuFixture, TexturePixelsAreWrittenOnlyWhenTheSizesMatch) {
  gpu::Texture texture;
  gpu::createTexture(gpu, texture, 2, 2);
  std::vector<std::byte> pixels(16, std::byte{7});
  // The texture needs 2 * 2 * 4 = 16 bytes. This call has the wrong width, and the next has the
  // right dimensions but is one byte short.
  EXPECT_FALSE(gpu::writeTexturePixels(texture, pixels, 3, 2));
  EXPECT_FALSE(gpu::writeTexturePixels(texture, {pixels.data(), 15}, 2, 2));
  // Still zero, so the refused calls wrote nothing here; byte 15 below then shows that the
  // accepted one reached the end.
  EXPECT_EQ(texture.resource->memory()[0], std::byte{0});
  EXPECT_TRUE(gpu::writeTexturePixels(texture, pixels, 2, 2));
  EXPECT_EQ(texture.resource->memory()[15], std::byte{7});
}

class ConstantBufferTest : public GpuFixture {
 protected:
  void SetUp() override {
    // Has to come first, because the device and the allocators used below are made there. TearDown
    // runs the other way and releases the constant buffer while the context still exists.
    GpuFixture::SetUp();
    gpu.device->createCommandList(0, softgpu::CommandListType::DIRECT, *gpu.commandAllocators[0],
                                  nullptr, list);
    gpu::createConstantBuffer(gpu, cb);
  }
  void TearDown() override {
    gpu::destroyConstantBuffer(cb);
    GpuFixture::TearDown();
  }
  std::shared_ptr<softgpu::CommandList> list;
  gpu::ConstantBuffer cb;
};

TEST_F(ConstantBufferTest, FirstWriteMapsAndMakesTheViewLaterWritesOnlyChangeTheirBytes) {
  // Creation leaves the buffer unmapped, so code that writes through mapped has to call a setter
  // first.
  EXPECT_EQ(cb.mapped, nullptr);
  // A matrix takes 64 bytes, but D3D12 wants constant-buffer views sized in multiples of 256.
  EXPECT_EQ(cb.buffer->desc().width, 256u);
  gpu::setMatrix(cb, *list, core::matrixTranslation(1, 2, 3));
  std::byte* firstMapping = cb.mapped;
  ASSERT_NE(firstMapping, nullptr);
  const auto* view = std::get_if<softgpu::ConstantBufferView>(cb.cbvHeap->descriptor(0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->desc.bufferLocation, cb.buffer->gpuVirtualAddress());
  EXPECT_EQ(view->desc.sizeInBytes, 256u);

  std::array<std::byte, 64> before;
  std::memcpy(before.data(), cb.mapped, 64);
  // The 3 is a root parameter index, not an offset: the float still lands in bytes 0 to 3, and the
  // other 60 bytes of the matrix must survive.
  gpu::setFloat(cb, *list, 0.25f, 3);
  EXPECT_EQ(cb.mapped, firstMapping);
  float first = 0;
  std::memcpy(&first, cb.mapped, 4);
  EXPECT_EQ(first, 0.25f);
  EXPECT_EQ(std::memcmp(cb.mapped + 4, before.data() + 4, 60), 0);
}

// The list is only recorded here, never executed; the bindings are looked up in its text
// description. Both setters bind the same buffer address and differ in the parameter index alone.
TEST_F(ConstantBufferTest, SetFloatBindsItsParameterAndSetMatrixAlwaysBindsZero) {
  gpu::setFloat(cb, *list, 1.0f, 2);
  gpu::setMatrix(cb, *list, core::matrixIdentity());
  const std::string address = std::to_string(cb.buffer->gpuVirtualAddress());
  const std::string commands = list->describe();
  EXPECT_NE(commands.find("SetGraphicsRootConstantBufferView(2, " + address + ")"),
            std::string::npos)
      << commands;
  EXPECT_NE(commands.find("SetGraphicsRootConstantBufferView(0, " + address + ")"),
            std::string::npos)
      << commands;
}

}  // namespace
}  // namespace gpu_test
