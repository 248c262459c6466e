/*
 * Tests the fixed order of the mesh list, the mapping from characters to its entries, and the
 * content decoded from embedded resources. The first four entries are the quad, the model, the
 * cube and the sphere, followed by the glyphs. The whole list is built once for the suite and
 * shared by the tests that inspect it. The resource tests cover present, absent and malformed
 * data, the last two by passing the bytes in directly.
 */
#include "content/mesh_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "content/builtin_meshes.h"
#include "content/content_error.h"
#include "content/embedded_content.h"
#include "content/glyph_mesh.h"
#include "content/procedural_meshes.h"
#include "platform/resources.h"

namespace content {
namespace {

// Compares vertices byte for byte, with no tolerance, so even 0.0 and -0.0 count as different. The
// size check comes first and keeps memcmp from reading past the shorter list.
bool sameMesh(const MeshData& a, const MeshData& b) {
  return a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
         std::memcmp(a.vertices.data(), b.vertices.data(),
                     a.vertices.size() * sizeof(core::Vertex)) == 0;
}

TEST(GlyphMeshIndex, FixedPositionsOfLettersAndDigits) {
  struct Case {
    char16_t code;
    std::optional<std::size_t> index;
  };
  // Letters and digits fill three runs: 4 to 29, 30 to 55 and 56 to 65. Most of the codes that
  // must give no index sit directly beside a run, such as '@' before 'A' and ':' after '9', and so
  // catch a range that is one too wide.
  const Case cases[] = {{u'a', 4},
                        {u'z', 29},
                        {u'A', 30},
                        {u'Z', 55},
                        {u'0', 56},
                        {u'9', 65},
                        {u' ', std::nullopt},
                        {u'!', std::nullopt},
                        {u'@', std::nullopt},
                        {u'[', std::nullopt},
                        {u'{', std::nullopt},
                        {u'/', std::nullopt},
                        {u':', std::nullopt},
                        {u'\u00e9', std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(glyphMeshIndex(c.code), c.index) << static_cast<int>(c.code);
  }
}

TEST(GlyphCharacters, FollowTheMeshListOrder) {
  const std::vector<char16_t> codes = glyphCharacters();
  ASSERT_EQ(codes.size(), 62u);
  // Ties the two functions together: character i of the 62 (26 + 26 + 10) must map to entry 4 + i,
  // or glyph meshes would be stored under the wrong letter.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(glyphMeshIndex(codes[i]), 4 + i);
  }
}

class MeshListTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the list rasterizes every glyph. The
  // tests share the result and must not change it.
  static void SetUpTestSuite() {
    rasterizer_ = new platform::GlyphRasterizer();
    list_ = new std::vector<MeshData>(buildMeshListData(*rasterizer_));
  }
  static void TearDownTestSuite() {
    delete list_;
    delete rasterizer_;
  }
  static platform::GlyphRasterizer* rasterizer_;
  static std::vector<MeshData>* list_;
};

platform::GlyphRasterizer* MeshListTest::rasterizer_ = nullptr;
std::vector<MeshData>* MeshListTest::list_ = nullptr;

TEST_F(MeshListTest, EntriesInTheirFixedOrder) {
  const std::vector<MeshData>& list = *list_;
  ASSERT_EQ(list.size(), meshListSize);
  EXPECT_TRUE(sameMesh(list[quadMeshIndex], quadMeshData()));
  EXPECT_TRUE(sameMesh(list[modelMeshIndex], objModelMeshData()));
  EXPECT_TRUE(sameMesh(list[cubeMeshIndex], cubeMeshData()));
  EXPECT_TRUE(sameMesh(list[sphereMeshIndex], checkerSphereMeshData({1, 1, 1, 1}, {1, 0, 0, 1})));
  for (const char16_t code : {u'a', u'Z', u'9', u'g', u'W'}) {
    const MeshData expected = buildGlyphMeshData(rasterizer_->rasterizeGlyph(code));
    // Two empty meshes would compare as equal, so the reference must have content for the next
    // check to mean anything.
    EXPECT_FALSE(expected.vertices.empty());
    // The index is dereferenced without a check, which holds because all five codes are letters or
    // digits.
    EXPECT_TRUE(sameMesh(list[*glyphMeshIndex(code)], expected)) << static_cast<char>(code);
  }
}

TEST_F(MeshListTest, GlyphsAreSolidLettersInTheirCell) {
  for (std::size_t i = 4; i < meshListSize; ++i) {
    const MeshData& glyph = (*list_)[i];
    ASSERT_FALSE(glyph.vertices.empty()) << "entry " << i;
    bool hasFront = false;
    for (const core::Vertex& v : glyph.vertices) {
      // The 64-pixel cell starts at (-1, 1) and spans 2.56 units down; depth +-0.02.
      EXPECT_GE(v.pos.x, -1.0f);
      EXPECT_LE(v.pos.y, 1.0f);
      EXPECT_GE(v.pos.y, 1.0f - 0.04f * 64);
      // Exact comparison is intended: vertices lie on the front or the back plane and nowhere
      // between.
      EXPECT_TRUE(v.pos.z == -0.02f || v.pos.z == 0.02f);
      // A colour z of 1 marks a vertex of a front face. Walls and chamfers carry 0 there and back
      // faces -1.
      hasFront = hasFront || v.color.z == 1.0f;
    }
    EXPECT_TRUE(hasFront) << "entry " << i;
  }
}

TEST(EmbeddedContent, ModelAndTextureDecodeWhenPresent) {
  if (platform::findResource("MODEL", 104).empty() ||
      platform::findResource("TEXTURE", 105).empty()) {
    GTEST_SKIP() << "this build embeds no model or texture";
  }
  const MeshData model = objModelMeshData();
  EXPECT_FALSE(model.vertices.empty());
  // The model is stored unshared, with one vertex for each index.
  EXPECT_EQ(model.vertices.size(), model.indices.size());
  const BmpImage texture = modelTextureImage();
  EXPECT_EQ(texture.width, 1024u);
  EXPECT_EQ(texture.height, 1024u);
  // 1024 rows of 1024 pixels at 4 bytes each.
  EXPECT_EQ(texture.pixels.size(), 1024u * 4096u);
}

TEST(EmbeddedContent, MissingResourcesGiveEmptyContent) {
  // An empty span stands for a resource that is absent and gives empty content, whereas bytes that
  // are present but malformed throw, as the next test shows.
  EXPECT_TRUE(objModelMeshData({}).vertices.empty());
  EXPECT_TRUE(modelTextureImage({}).pixels.empty());
}

TEST(EmbeddedContent, MalformedResourcesNameTheResourceAndTheReason) {
  const std::string obj = "v 0 0 0\nvt 0 0\nf 1/1/1 1/1/1 1/1/1\n";
  EXPECT_THAT([&] { objModelMeshData(std::as_bytes(std::span(obj))); },
              ::testing::ThrowsMessage<ContentError>(::testing::StartsWith(
                  "embedded model \"MODEL\" 104: line 3: face corner 1: normal number 1")));
  // The signature is valid, so decoding gets past it and stops at the missing header.
  const std::string bmp = "BM";
  EXPECT_THAT([&] { modelTextureImage(std::as_bytes(std::span(bmp))); },
              ::testing::ThrowsMessage<ContentError>(::testing::StartsWith(
                  "embedded texture \"TEXTURE\" 105: BMP: file is truncated")));
}

}  // namespace
}  // namespace content
