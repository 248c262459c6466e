#pragma once
// The sound of a video capture: the music from the first frame's show time on, exactly as
// long as the video, padded with silence where the music has ended (it ends before the
// show does), as a WAVE file of the music's own format.

#include <cstddef>
#include <span>
#include <string>

namespace capture {

// music: the embedded WAVE image. Throws std::runtime_error when the image cannot be read.
std::string musicTrack(std::span<const std::byte> music, double fromSeconds, double lengthSeconds);

}  // namespace capture
