// Each case runs in a child process of its own (a death test): signal dispositions and the
// quit request are process-wide.

#include "platform/quit_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

namespace platform {
namespace {

// A null new action makes sigaction only report the current one, so asking changes nothing.
bool hasDefaultAction(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

// The child must die by the signal itself. Exit code 1 means the request was not recorded, 2 that
// endByQuitSignal returned, and neither satisfies KilledBySignal.
TEST(QuitRequestDeathTest, ASignalRequestsTheQuitAndTheProcessThenEndsByIt) {
  for (const int signal : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_DFL);
          watchQuitSignals();
          std::raise(signal);  // handled: the process goes on
          if (!quitRequested() || quitSignal() != signal) {
            _exit(1);
          }
          endByQuitSignal();
          _exit(2);
        },
        ::testing::KilledBySignal(signal), "")
        << signal;
  }
}

// The first SIGINT puts both signals back to their default action, so a SIGTERM after it kills the
// child although the quit signal on record is still SIGINT.
TEST(QuitRequestDeathTest, ASecondSignalTakesItsDefaultAction) {
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        watchQuitSignals();
        if (hasDefaultAction(SIGTERM)) {
          _exit(1);
        }
        std::raise(SIGINT);
        if (!hasDefaultAction(SIGINT) || !hasDefaultAction(SIGTERM) || quitSignal() != SIGINT) {
          _exit(2);
        }
        std::raise(SIGTERM);
        _exit(3);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// If the watch replaced SIG_IGN, the raise would either record a request, giving exit code 1, or
// kill the child.
TEST(QuitRequestDeathTest, ASignalInheritedAsIgnoredStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_IGN);
        watchQuitSignals();
        std::raise(SIGINT);
        _exit(quitRequested() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// endByQuitSignal has to return here, or the child never reaches the _exit that reports 0.
TEST(QuitRequestDeathTest, NoSignalNoEnding) {
  EXPECT_EXIT(
      {
        watchQuitSignals();
        requestQuit();  // the window system's quit: no signal to end by
        endByQuitSignal();
        _exit(quitRequested() && quitSignal() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first read must fail at once rather than wait, so the descriptor has to be non-blocking.
// raise returns only after the handler has run, so the byte is already there for the second read.
TEST(QuitRequestDeathTest, TheSignalDescriptorBecomesReadable) {
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, SIG_DFL);
        watchQuitSignals();
        char byte = 0;
        if (read(quitSignalDescriptor(), &byte, 1) != -1) {
          _exit(1);  // readable before any signal
        }
        std::raise(SIGTERM);
        _exit(read(quitSignalDescriptor(), &byte, 1) == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
