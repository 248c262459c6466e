// Composes, mixes and masters the show's music and writes it as a PCM WAVE file.
#include <cstdio>
#include <exception>

#include "assets/music/composition/score.h"
#include "assets/music/mastering/master.h"
#include "assets/music/mastering/wave_file.h"
#include "assets/music/mixing/mixer.h"

// Returns 2 for a wrong argument count and 1 when a stage throws a standard exception, with a
// message on stderr in both cases. The measured figures are printed only once the write call has
// returned.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
    return 2;
  }
  try {
    music::StereoBuffer mix = music::mixPiece(music::composeScore());
    // Needs the finished mix, as integrated loudness is measured over the whole piece.
    const music::MasteringResult result =
        music::masterToTarget(mix, {.loudnessLufs = -16.0, .truePeakCeilingDb = -1.0});
    music::writeFile(argv[1], music::encodeWave(mix, 2026));
    std::printf("music: %.2f LUFS integrated, true peak %.2f dBTP\n", result.loudnessLufs,
                result.truePeakDb);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "generate_music: %s\n", error.what());
    return 1;
  }
  return 0;
}
