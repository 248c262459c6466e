/*
 * Keeps a table of paths and one child process id, which a handler for ending signals clears up
 * before the process dies. cleanUpOnSignals installs the handler, removeOnSignal and
 * forgetOnSignal fill and free slots by index, and endChildOnSignal sets the child, with 0 for
 * none. The handler ends the child before it removes the paths, so that the child can no longer
 * write to them.
 */
#include "tools/common/cleanup_on_signal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tools {
namespace {

constexpr int slotCount = 8;
constexpr std::size_t longestPath = 4096;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only fixed storage and async-signal-safe calls are used by the handler.
struct Slot {
  std::atomic<bool> used{false};
  bool folder = false;
  char path[longestPath] = {};
};

std::array<Slot, slotCount> slots;
std::atomic<pid_t> child{0};
// Serialises the callers that claim slots; the handler takes no lock and goes by the used flags.
std::mutex slotsTaken;

void removeAll(bool folders) {
  for (Slot& slot : slots) {
    if (slot.used.load() && slot.folder == folders) {
      if (folders) {
        rmdir(slot.path);
      } else {
        unlink(slot.path);
      }
    }
  }
}

void onEndingSignal(int signalNumber) {
  const pid_t running = child.exchange(0);
  if (running > 0) {
    kill(running, SIGKILL);
    int status = 0;
    waitpid(running, &status, 0);
  }
  // Files go before folders because rmdir removes only empty ones.
  removeAll(false);
  removeAll(true);
  // The raised signal stays blocked until the handler returns; the default action then ends the
  // process, and its parent sees the signal as the cause.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void cleanUpOnSignals() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    for (const int signalNumber : endingSignals) {
      sigaction(signalNumber, &action, nullptr);
    }
  });
}

int removeOnSignal(const std::string& path, bool folder) {
  if (path.size() >= longestPath) {
    throw std::runtime_error("path too long: " + path);
  }
  const std::lock_guard lock(slotsTaken);
  for (int i = 0; i < slotCount; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i)];
    if (!slot.used.load()) {
      slot.folder = folder;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      // Set last, so that a signal arriving earlier skips the slot instead of reading a
      // half-copied path.
      slot.used.store(true);
      return i;
    }
  }
  throw std::runtime_error("too many unfinished files at once");
}

void forgetOnSignal(int slot) {
  if (slot >= 0 && slot < slotCount) {
    slots[static_cast<std::size_t>(slot)].used.store(false);
  }
}

void endChildOnSignal(pid_t running) {
  child.store(running);
}

}  // namespace tools
