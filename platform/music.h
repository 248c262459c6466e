#pragma once
// Plays a PCM WAVE image from memory once, asynchronously, without looping.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct MusicHandle {
  std::uint32_t audioDevice = 0;  // 0: nothing is playing
};

// Starts playing the WAVE image now; the samples are copied, so the image need not outlive
// the call. An empty image, one that fails checkWaveImage (platform/wave_image.h), or a
// machine without an audio device gives silence and a handle with no device; there is
// never a fallback sound.
MusicHandle startMusic(std::span<const std::byte> waveImage);

// Drops the handle. The sound is not stopped: it ends by itself or with the process.
void freeMusic(MusicHandle& handle);

}  // namespace platform
