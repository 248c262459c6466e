/*
 * Tests the upload of meshes and textures to the software GPU and the drawing of text with them.
 * The base fixture opens a device that presents into memory, and buffers are mapped again to
 * compare their contents with the source data. The text fixture adds a small mesh list, one
 * constant buffer slot per character and an open command list. Its tests call drawText and then
 * look at the three things it changes: the pen, the slots and the recorded commands, which are
 * read as text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/mesh.h"
#include "content/mesh_builders.h"
#include "content/mesh_list.h"
#include "content/model_texture.h"
#include "content/placement.h"
#include "content/procedural_meshes.h"
#include "content/text_drawing.h"
#include "core/math.h"
#include "gpu/gpu_context.h"
#include "platform/resources.h"
#include "softgpu/presentation/surface.h"

namespace content {
namespace {

using ::testing::HasSubstr;

// A device presenting into memory.
class GpuContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
    ASSERT_TRUE(
        softgpu::succeeded(gpu::initGpuContext(gpu_, std::make_shared<softgpu::MemorySurface>())));
  }
  void TearDown() override { gpu::shutdownGpu(gpu_); }

  std::shared_ptr<softgpu::CommandList> openList() {
    std::shared_ptr<softgpu::CommandList> list;
    gpu_.device->createCommandList(0, softgpu::CommandListType::DIRECT, *gpu_.commandAllocators[0],
                                   nullptr, list);
    return list;
  }

  gpu::GpuContext gpu_;
};

// Copies `count` items out while the buffer is mapped, so the result stays usable after unmap. The
// caller must keep count * sizeof(T) within the size of the buffer.
template <typename T>
std::vector<T> bufferContents(const gpu::GpuBuffer& buffer, std::size_t count) {
  void* data = nullptr;
  EXPECT_TRUE(softgpu::succeeded(buffer.resource->map(0, nullptr, &data)));
  std::vector<T> items(count);
  std::memcpy(items.data(), data, count * sizeof(T));
  buffer.resource->unmap(0, nullptr);
  return items;
}

TEST_F(GpuContentTest, UploadMeshFillsBothBuffersAndTheirViews) {
  const MeshData data = cubeMeshData();
  const Mesh mesh = uploadMesh(gpu_, data);
  EXPECT_EQ(mesh.vertexBuffer.count, 24u);
  // A vertex is three Float4 values (position, texture coordinate and colour) of 16 bytes each.
  EXPECT_EQ(mesh.vertexBuffer.stride, 48u);
  EXPECT_EQ(mesh.vertexBuffer.vertexView.sizeInBytes, 48u * 24);
  EXPECT_EQ(mesh.vertexBuffer.vertexView.strideInBytes, 48u);
  EXPECT_EQ(mesh.indexBuffer.count, 36u);
  EXPECT_EQ(mesh.indexBuffer.indexView.sizeInBytes, 4u * 36);
  EXPECT_EQ(mesh.indexBuffer.indexView.format, softgpu::Format::R32_UINT);
  EXPECT_EQ(bufferContents<std::uint32_t>(mesh.indexBuffer, 36), data.indices);
  const auto vertices = bufferContents<core::Vertex>(mesh.vertexBuffer, 24);
  // Compares raw bytes, so the upload must not convert or reorder any field.
  EXPECT_EQ(0, std::memcmp(vertices.data(), data.vertices.data(), 24 * sizeof(core::Vertex)));
}

TEST_F(GpuContentTest, EmptyDataGivesAMeshWithoutBuffers) {
  const Mesh mesh = uploadMesh(gpu_, {});
  EXPECT_EQ(mesh.vertexBuffer.resource, nullptr);
  EXPECT_EQ(mesh.indexBuffer.count, 0u);
}

TEST_F(GpuContentTest, BuildMeshListUploadsEveryEntryInOrder) {
  platform::GlyphRasterizer rasterizer;
  // Builds the same list on the CPU as the reference. Comparing counts entry by entry shows an
  // entry that is missing or out of place.
  const std::vector<MeshData> expected = buildMeshListData(rasterizer);
  const std::vector<Mesh> list = buildMeshList(gpu_);
  ASSERT_EQ(list.size(), meshListSize);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].vertexBuffer.count, expected[i].vertices.size()) << "entry " << i;
    EXPECT_EQ(list[i].indexBuffer.count, expected[i].indices.size()) << "entry " << i;
  }
  const Mesh box = makeCornellBoxMesh(gpu_);
  // 60 vertices of 48 bytes, and 15 quads with 6 indices of 4 bytes each.
  EXPECT_EQ(box.vertexBuffer.vertexView.sizeInBytes, 2880u);
  EXPECT_EQ(box.indexBuffer.indexView.sizeInBytes, 360u);
}

TEST_F(GpuContentTest, ModelTextureIsTheEmbeddedImage) {
  const gpu::Texture texture = loadBmpTexture(gpu_);
  // A build may embed no texture resource. The loader must then return an empty texture rather
  // than fail, and there is nothing more to check.
  if (platform::findResource("TEXTURE", 105).empty()) {
    EXPECT_EQ(texture.resource, nullptr);
    return;
  }
  ASSERT_NE(texture.resource, nullptr);
  EXPECT_EQ(texture.resource->width(), 1024u);
  EXPECT_EQ(texture.resource->height(), 1024u);
}

class DrawTextTest : public GpuContentTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the device has to be opened explicitly before
    // anything is uploaded.
    GpuContentTest::SetUp();
    for (const MeshData& data : {cubeMeshData(), cubeMeshData()}) {
      meshList_.push_back(uploadMesh(gpu_, data));
    }
    // Letters start at entry 4, so the list is filled to six entries here and the last two are
    // then replaced. It ends with "b", which leaves "Z" without an entry.
    for (int i = 0; i < 4; ++i) {
      meshList_.push_back(uploadMesh(gpu_, checkerSphereMeshData({1, 1, 1, 1}, {1, 0, 0, 1})));
    }
    // Different index counts, 3 for "a" and 6 for "b", let a test tell from the command text which
    // letter was drawn.
    meshList_[4] = uploadMesh(gpu_, {{{}, {}, {}}, {0, 1, 2}});               // "a": one triangle
    meshList_[5] = uploadMesh(gpu_, {{{}, {}, {}, {}}, {0, 1, 2, 2, 3, 0}});  // "b"
    slots_.resize(8);
    for (gpu::ConstantBuffer& slot : slots_) {
      gpu::createConstantBuffer(gpu_, slot);
    }
    list_ = openList();
  }

  std::vector<Mesh> meshList_;
  std::vector<gpu::ConstantBuffer> slots_;
  std::shared_ptr<softgpu::CommandList> list_;
  const core::Matrix view_ = core::matrixLookToLH({0, 0, -1, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
  const core::Matrix projection_ = core::matrixPerspectiveFovLH(1.0f, 4.0f / 3, 0.01f, 100);
};

// Reads the matrix back from the mapped memory of a slot. The slot must have been written before,
// since `mapped` is null until then.
core::Matrix slotMatrix(const gpu::ConstantBuffer& slot) {
  core::Matrix m;
  std::memcpy(&m, slot.mapped, sizeof m);
  return m;
}

int countOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(DrawTextTest, OneSlotPerCharacterSpacesSkippedPenAdvanced) {
  core::Float4 pen{0, 0, 5, 1};
  drawText(meshList_, slots_, *list_, u"a b", pen, 1.0f, view_, projection_);
  // Each of the three characters moves the pen by 1.2 at size 1, the space included. That puts "b"
  // at x = 2.4, the position used for the expected matrix below.
  EXPECT_FLOAT_EQ(pen.x, 3.6f);
  EXPECT_EQ(pen.z, 5.0f);

  ASSERT_NE(slots_[0].mapped, nullptr);
  // Slots are numbered by position in the string, not by letters drawn, so "b" uses slot 2 and
  // slot 1 stays untouched.
  EXPECT_EQ(slots_[1].mapped, nullptr) << "a space writes no slot";
  ASSERT_NE(slots_[2].mapped, nullptr);
  // Slot k holds the transposed product of the character's model matrix, view, projection.
  const core::Matrix expected = core::matrixTranspose(core::matrixMultiply(
      core::matrixMultiply(makeModelMatrix({2.4f, 0, 5, 0}, {}, {1, 1, 1, 0}), view_),
      projection_));
  const core::Matrix actual = slotMatrix(slots_[2]);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_FLOAT_EQ(actual.m[row][col], expected.m[row][col]) << row << "," << col;
    }
  }

  const std::string commands = list_->describe();
  EXPECT_THAT(commands, HasSubstr("DrawIndexedInstanced(3 indices, 1 instances)"));
  EXPECT_THAT(commands, HasSubstr("DrawIndexedInstanced(6 indices, 1 instances)"));
  EXPECT_EQ(countOf(commands, "DrawIndexedInstanced"), 2);
  EXPECT_EQ(countOf(commands, "SetGraphicsRootConstantBufferView(0, "), 2);
  // Commands are recorded in string order, "a" before "b".
  EXPECT_LT(commands.find("3 indices"), commands.find("6 indices"));
}

TEST_F(DrawTextTest, CharactersWithoutAMeshWriteTheirSlotButDrawNothing) {
  core::Float4 pen{0, 0, 5, 1};
  drawText(meshList_, slots_, *list_, u"!?", pen, 1.0f, view_, projection_);
  // Unlike a space, a character with no mesh still fills its slot and advances the pen: two
  // characters give 2.4.
  EXPECT_NE(slots_[0].mapped, nullptr);
  EXPECT_NE(slots_[1].mapped, nullptr);
  EXPECT_EQ(countOf(list_->describe(), "DrawIndexedInstanced"), 0);
  EXPECT_FLOAT_EQ(pen.x, 2.4f);
}

TEST_F(DrawTextTest, RefusesTooFewSlotsAndMissingMeshes) {
  core::Float4 pen{0, 0, 5, 1};
  EXPECT_THROW(drawText(meshList_, std::span(slots_).first(2), *list_, u"abc", pen, 1.0f, view_,
                        projection_),
               std::out_of_range);
  // "Z" belongs to entry 55, far past the six entries of this list.
  EXPECT_THROW(drawText(meshList_, slots_, *list_, u"Z", pen, 1.0f, view_, projection_),
               std::out_of_range);
}

}  // namespace
}  // namespace content
