/*
 * Turns SIGINT and SIGTERM into a flag that the program polls and a byte in a pipe that wakes code
 * waiting in poll. The handler records the first signal, sets the flag, gives the signals their
 * default action back and then writes the byte. endByQuitSignal later raises the recorded signal
 * again, to give the process its final status. watchQuitSignals opens the pipe before it installs
 * the handler, which reads the descriptor.
 */
#include "platform/quit_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace platform {
namespace {

constexpr int quitSignals[] = {SIGINT, SIGTERM};

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

std::atomic<bool> requested{false};
std::atomic<int> requestingSignal{0};
std::atomic<bool> handled[std::size(quitSignals)];
int signalPipe[2] = {-1, -1};

void onQuitSignal(int signal) {
  int none = 0;
  // The swap succeeds only from 0, so a SIGTERM after a SIGINT leaves SIGINT recorded.
  requestingSignal.compare_exchange_strong(none, signal);
  requested = true;
  restoreQuitSignals();
  // Written after the flag is set, so a waiter woken by the pipe finds quitRequested true.
  if (signalPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  }
}

bool inheritedAsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

void watchQuitSignals() {
  // A closed standard output (glowroom | head) does not end the show: writes to it fail.
  std::signal(SIGPIPE, SIG_IGN);
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
  }
  for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
    if (inheritedAsIgnored(quitSignals[i])) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(quitSignals[i], &action, nullptr);
    handled[i] = true;
  }
}

void requestQuit() {
  requested = true;
}

bool quitRequested() {
  return requested;
}

int quitSignal() {
  return requestingSignal;
}

int quitSignalDescriptor() {
  return signalPipe[0];
}

void restoreQuitSignals() {
  for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
    // A signal inherited as ignored was not marked here, so it stays ignored.
    if (handled[i]) {
      std::signal(quitSignals[i], SIG_DFL);
    }
  }
}

void endByQuitSignal() {
  const int signal = requestingSignal;
  if (signal == 0) {
    return;
  }
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // While blocked, the raised signal would stay pending and the process would run on.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
}

}  // namespace platform
