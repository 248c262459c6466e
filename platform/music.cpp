#include "platform/music.h"

#include <SDL.h>

#include "platform/wave_image.h"

namespace platform {

MusicHandle startMusic(std::span<const std::byte> waveImage) {
  if (waveImage.size() > static_cast<std::size_t>(INT32_MAX) ||
      !checkWaveImage(waveImage).playable()) {
    return {};
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return {};
  }

  SDL_RWops* stream = SDL_RWFromConstMem(waveImage.data(), static_cast<int>(waveImage.size()));
  SDL_AudioSpec audioFormat{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (stream == nullptr || SDL_LoadWAV_RW(stream, 1, &audioFormat, &samples, &length) == nullptr) {
    return {};
  }

  // The device plays the queued samples once; nothing is queued after them, so it falls
  // silent at the end instead of looping.
  audioFormat.callback = nullptr;
  audioFormat.userdata = nullptr;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &audioFormat, nullptr, 0);
  if (device == 0) {
    SDL_FreeWAV(samples);
    return {};
  }
  const int queued = SDL_QueueAudio(device, samples, length);
  SDL_FreeWAV(samples);
  if (queued != 0) {
    SDL_CloseAudioDevice(device);
    return {};
  }
  SDL_PauseAudioDevice(device, 0);
  return {device};
}

void freeMusic(MusicHandle& handle) {
  handle.audioDevice = 0;
}

}  // namespace platform
