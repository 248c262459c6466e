// Damaged inputs: the readers either read them or refuse them with a ContentError, and never
// touch memory outside the input (run under AddressSanitizer to see the latter).

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "content/bmp_reader.h"
#include "content/content_error.h"
#include "content/obj_reader.h"

namespace content {
namespace {

// Copies of `original` with a few bytes overwritten, inserted or cut off at random, the
// same sequence on every run.
class Damage {
 public:
  explicit Damage(std::string original) : original_(std::move(original)) {}

  std::string next() {
    std::string text = original_;
    const int edits = std::uniform_int_distribution(1, 4)(random_);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random_);
      const char byte = static_cast<char>(std::uniform_int_distribution(0, 255)(random_));
      switch (std::uniform_int_distribution(0, 2)(random_)) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text.resize(at);
          break;
      }
    }
    return text;
  }

 private:
  std::string original_;
  std::mt19937 random_{20261215};
};

struct Outcomes {
  int read = 0;
  int refused = 0;
};

// Any other exception, or a crash, fails the test.
template <typename Read>
void readOrRefuse(const std::string& input, Read read, Outcomes& outcomes) {
  std::istringstream stream(input);
  try {
    read(stream);
    ++outcomes.read;
  } catch (const ContentError&) {
    ++outcomes.refused;
  }
}

TEST(DamagedInput, ObjIsReadOrRefused) {
  Damage damage(
      "# model\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvt 0 0\r\nvt 1 0\r\nvt 0 1\r\nvn 0 0 1\r\n"
      "f 1/1/1 2/2/1 3/3/1\r\nf 3/3/1 2/2/1 1/1/1\r\n");
  const auto read = [](std::istream& in) { buildObjMeshData(parseObj(in)); };
  Outcomes outcomes;
  for (int i = 0; i < 2000; ++i) {
    readOrRefuse(damage.next(), read, outcomes);
  }
  // The damage reaches both kinds of outcome, so both paths were exercised.
  EXPECT_GT(outcomes.read, 0);
  EXPECT_GT(outcomes.refused, 0);
}

TEST(DamagedInput, BmpIsReadOrRefused) {
  std::string bmp(54, '\0');
  const unsigned char header[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                  0,   0,   0,  3, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
  bmp.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
  bmp.append(24, '\x7f');
  Damage damage(bmp);
  const auto read = [](std::istream& in) { decodeBmp(in); };
  Outcomes outcomes;
  for (int i = 0; i < 2000; ++i) {
    readOrRefuse(damage.next(), read, outcomes);
  }
  EXPECT_GT(outcomes.read, 0);
  EXPECT_GT(outcomes.refused, 0);
}

}  // namespace
}  // namespace content
