/*
 * Starts a child process with a pipe as its standard input, feeds it bytes and reports how it
 * ended. The constructor opens the pipe and spawns the child, write passes bytes on, and finish
 * closes the pipe, which the child sees as end of input, and waits. A failed write and the
 * destructor end the child the same way through closeAndWait, which resets input_ and child_, so a
 * repeated call does nothing.
 */
#include "tools/capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "tools/common/cleanup_on_signal.h"

extern char** environ;

namespace capture {
namespace {

std::string describeEnd(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return std::string("signal ") + strsignal(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

}  // namespace

VideoEncoder::VideoEncoder(std::vector<std::string> arguments, std::string output)
    : name_(arguments.at(0)), output_(std::move(output)) {
  // A write to an encoder that has ended fails with EPIPE instead of ending this process.
  signal(SIGPIPE, SIG_IGN);
  int pipe[2];
  // O_CLOEXEC keeps the write end out of the child, which would otherwise hold its own input open
  // and never see it end. The dup2 copy on standard input does not inherit the flag.
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot run " + name_ + ": " + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const int error = posix_spawnp(&child_, name_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end closed, writes fail with EPIPE once the child has gone.
  close(pipe[0]);
  if (error != 0) {
    close(pipe[1]);
    child_ = -1;
    throw std::runtime_error("cannot run " + name_ + ": " + std::strerror(error));
  }
  input_ = pipe[1];
  tools::endChildOnSignal(child_);
}

VideoEncoder::~VideoEncoder() {
  closeAndWait();
}

void VideoEncoder::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      const std::string end = closeAndWait();
      throw std::runtime_error(name_ + " stopped reading frames for " + output_ +
                               (end.empty() ? "" : " (" + end + ")"));
    }
    // A write may take only part of the bytes; the rest goes round again.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void VideoEncoder::finish() {
  const std::string end = closeAndWait();
  if (!end.empty()) {
    throw std::runtime_error(name_ + " failed to write " + output_ + " (" + end + ")");
  }
}

std::string VideoEncoder::closeAndWait() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  if (child_ < 0) {
    return "";
  }
  // Unregistered before waitpid reaps the child: its process id may then be reused, and the signal
  // handler would kill a stranger.
  tools::endChildOnSignal(0);
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return describeEnd(status);
}

}  // namespace capture
