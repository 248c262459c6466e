#pragma once
// ffmpeg as a child process that reads raw frames on its standard input.

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace capture {

class VideoEncoder {
 public:
  // Starts the program (looked up in PATH) with the arguments; the first argument is the
  // program's name, `output` the file it writes (for messages). Throws std::runtime_error
  // naming the program when it cannot be started.
  VideoEncoder(std::vector<std::string> arguments, std::string output);
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  // Closes the encoder's input and waits for it, when finish was not called.
  ~VideoEncoder();

  // Hands the encoder one frame. Throws std::runtime_error when it no longer reads: it has
  // failed, and the message says how it ended.
  void write(std::span<const std::uint8_t> bytes);

  // Closes the encoder's input and waits for it. Throws std::runtime_error when it did not
  // end with status 0.
  void finish();

 private:
  // Closes the input, waits and returns how the encoder ended ("" for status 0).
  std::string closeAndWait();

  std::string name_;
  std::string output_;
  pid_t child_ = -1;
  int input_ = -1;
};

}  // namespace capture
