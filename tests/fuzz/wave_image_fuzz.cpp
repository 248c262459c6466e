// The music's WAVE check on any bytes. An image it passes has its samples inside the image
// in a format it names, and SDL's own loader then reads it into no more sample bytes than
// the image holds (24-bit samples grow to 32 bits).

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wave_image.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> image(reinterpret_cast<const std::byte*>(data), size);
  const platform::WaveCheck check = platform::checkWaveImage(image);
  if (!check.playable()) {
    return 0;
  }
  const platform::WaveFormat& format = check.format;
  FUZZ_CHECK(format.dataOffset >= 20 && format.dataOffset <= size);
  FUZZ_CHECK(format.dataSize <= size - format.dataOffset);
  FUZZ_CHECK(format.formatTag == platform::wavePcm || format.formatTag == platform::waveIeeeFloat);
  FUZZ_CHECK(format.channels >= 1 && format.channels <= 8 && format.sampleRate >= 1);
  FUZZ_CHECK(format.blockAlign == format.channels * format.bitsPerSample / 8);

  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_AudioSpec sdlFormat{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  const bool loaded = SDL_LoadWAV_RW(stream, 1, &sdlFormat, &samples, &length) != nullptr;
  if (!loaded) {
    std::fprintf(stderr, "SDL refused an image the check passed: %s\n", SDL_GetError());
  }
  FUZZ_CHECK(loaded);
  FUZZ_CHECK(sdlFormat.channels == format.channels);
  FUZZ_CHECK(static_cast<std::uint32_t>(sdlFormat.freq) == format.sampleRate);
  const std::size_t widened =
      format.bitsPerSample == 24 ? format.dataSize / 3 * 4 : format.dataSize;
  FUZZ_CHECK(length <= widened);
  SDL_FreeWAV(samples);
  return 0;
}
