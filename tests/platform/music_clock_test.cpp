#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/clock.h"
#include "platform/music.h"

namespace platform {
namespace {

TEST(Music, MissingOrUnreadableImagesPlayNothing) {
  EXPECT_EQ(startMusic({}).audioDevice, 0u);
  std::vector<std::byte> garbage(64, std::byte{0x5a});
  EXPECT_EQ(startMusic(garbage).audioDevice, 0u);
  // A header that promises more sample data than the image holds.
  const unsigned char truncated[] = {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 16,  0, 0, 0, 1,   0,   2,   0};
  EXPECT_EQ(startMusic(std::as_bytes(std::span(truncated))).audioDevice, 0u);
}

TEST(Clock, IsMonotonicAndSleepsAtLeastTheGivenTime) {
  const auto before = readMonotonicNanoseconds();
  const auto sleptBefore = sleptNanoseconds();
  sleepMilliseconds(5);
  const auto after = readMonotonicNanoseconds();
  EXPECT_GE(after - before, 5'000'000);
  // The pause is counted, and no more than the time that passed.
  EXPECT_GE(sleptNanoseconds() - sleptBefore, 5'000'000);
  EXPECT_LE(sleptNanoseconds() - sleptBefore, after - before);
}

}  // namespace
}  // namespace platform
