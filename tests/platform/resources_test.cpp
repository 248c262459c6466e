/*
 * Checks the lookup of embedded bytes by type and id against the fixture files on disk, then the
 * answers for unknown keys and for a key registered twice.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {
namespace {

// A file that cannot be opened gives an empty vector, which the caller must check for.
std::vector<std::byte> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bytes[i] = static_cast<std::byte>(chars[i]);
  }
  return bytes;
}

// The test binary embeds two fixture files (tests/platform/CMakeLists.txt).
TEST(EmbeddedResources, GiveTheLinkedBytesByTypeAndId) {
  struct Case {
    const char* type;
    int id;
    const char* file;
  };
  const Case cases[] = {{"FIXTURE", 7, "small.bin"}, {"DATA", 4099, "bytes.bin"}};
  for (const Case& c : cases) {
    const auto expected = readFile(std::string(GLOWROOM_FIXTURE_DIR) + "/" + c.file);
    ASSERT_FALSE(expected.empty()) << c.file;
    const auto resource = findResource(c.type, c.id);
    // The sizes have to match first, because std::equal takes its length from the resource and
    // would read past a shorter expected vector.
    ASSERT_EQ(resource.size(), expected.size()) << c.file;
    EXPECT_TRUE(std::equal(resource.begin(), resource.end(), expected.begin())) << c.file;
  }
}

// Near misses of a linked key: a wrong id under a known type, and the same type in lower case.
TEST(EmbeddedResources, GiveNothingForAnUnknownTypeOrId) {
  EXPECT_TRUE(findResource("FIXTURE", 8).empty());
  EXPECT_TRUE(findResource("fixture", 7).empty());
  EXPECT_TRUE(findResource("WAVE", 101).empty());
}

TEST(EmbeddedResources, LaterRegistrationReplacesEarlier) {
  // Static, because the lookup hands back this very address and not a copy. The length 3 leaves
  // out the terminating zero.
  static const char replacement[] = "abc";
  registerResource("REPLACED", 1, "x", 1);
  registerResource("REPLACED", 1, replacement, 3);
  const auto resource = findResource("REPLACED", 1);
  ASSERT_EQ(resource.size(), 3u);
  EXPECT_EQ(static_cast<const void*>(resource.data()), static_cast<const void*>(replacement));
}

}  // namespace
}  // namespace platform
