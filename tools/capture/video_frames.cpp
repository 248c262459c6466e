/*
 * Runs ffprobe as a child process and takes the packet count it prints as the frame count.
 * outputOf spawns the command with a pipe on its standard output, collects the text until end of
 * file and then checks the exit status. countVideoFrames strips the line ending, parses the rest
 * as one whole number and names the video's path in its errors.
 */
#include "tools/capture/video_frames.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace capture {
namespace {

// Runs the command and returns its standard output; std::runtime_error when it cannot run or
// does not end with status 0.
std::string outputOf(std::vector<std::string> arguments) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t child = -1;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close before reading: while it is open, read never reports end of
  // file and the loop would hang.
  close(pipe[1]);
  std::string output;
  char buffer[256];
  // A failed spawn skips the loop; an interrupted read is retried, and another error ends the
  // reading.
  for (ssize_t got; error == 0 && (got = read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(pipe[0]);
  if (error != 0) {
    throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(error));
  }
  // The wait comes after the output is drained, since a child blocked on a full pipe would never
  // exit.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(arguments[0] + " failed");
  }
  return output;
}

}  // namespace

std::int64_t countVideoFrames(const std::string& path) {
  std::string output;
  try {
    output = outputOf({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("cannot count the frames of " + path + ": " + error.what());
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.pop_back();
  }
  std::int64_t frames = -1;
  const auto [end, error] = std::from_chars(output.data(), output.data() + output.size(), frames);
  // from_chars stops at the first non-digit, so "12x" yields 12 without an error; the end test
  // rejects it. Empty output fails the first test.
  if (error != std::errc() || end != output.data() + output.size()) {
    throw std::runtime_error("cannot count the frames of " + path + ": ffprobe said \"" + output +
                             "\"");
  }
  return frames;
}

}  // namespace capture
