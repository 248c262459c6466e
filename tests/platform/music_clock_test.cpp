#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/music.h"
#include "tests/platform/wave_builder.h"

namespace platform {
namespace {

// SDL's dummy audio driver opens a device on any machine, so a refused image is told apart
// from a machine without sound.
class Music : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  void TearDown() override {
    if (handle.audioDevice != 0) {
      SDL_CloseAudioDevice(handle.audioDevice);
    }
  }

  MusicHandle handle;
};

TEST_F(Music, AValidImagePlaysOnceFromItsCopiedSamples) {
  std::vector<std::byte> image = platform_test::showFormWave();
  handle = startMusic(image);
  ASSERT_NE(handle.audioDevice, 0u) << SDL_GetError();
  EXPECT_EQ(SDL_GetAudioDeviceStatus(handle.audioDevice), SDL_AUDIO_PLAYING);
  const Uint32 queued = SDL_GetQueuedAudioSize(handle.audioDevice);
  EXPECT_GT(queued, 0u);
  EXPECT_LE(queued, 44'100u * 2u);
  std::fill(image.begin(), image.end(), std::byte{0});  // the samples were copied
  freeMusic(handle);
  EXPECT_EQ(handle.audioDevice, 0u);
}

TEST_F(Music, MissingOrDamagedImagesPlayNothing) {
  EXPECT_EQ(startMusic({}).audioDevice, 0u);
  const std::vector<std::byte> garbage(64, std::byte{0x5a});
  EXPECT_EQ(startMusic(garbage).audioDevice, 0u);
  // A header that promises more sample data than the image holds.
  const unsigned char truncated[] = {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 16,  0, 0, 0, 1,   0,   2,   0};
  EXPECT_EQ(startMusic(std::as_bytes(std::span(truncated))).audioDevice, 0u);
  // SDL's loader would reserve the 2.7 GB this data chunk claims.
  EXPECT_EQ(startMusic(platform_test::alawClaimingGigabytes()).audioDevice, 0u);
  // One byte short: the data chunk runs past the end of the image.
  std::vector<std::byte> cut = platform_test::showFormWave();
  cut.pop_back();
  EXPECT_EQ(startMusic(cut).audioDevice, 0u);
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
