#pragma once
// Counts the frames of a video file's first video stream with ffprobe, so that a capture
// reports success only when the file holds every frame it announced.

#include <cstdint>
#include <string>

namespace capture {

// Throws std::runtime_error naming the file when ffprobe cannot read it.
std::int64_t countVideoFrames(const std::string& path);

}  // namespace capture
