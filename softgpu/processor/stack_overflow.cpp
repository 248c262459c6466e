/*
 * Reports a fault in the running fiber's guard region on standard error, then lets the signal end
 * the process; other faults are passed on to the actions saved at installation. The handler is
 * shared by the whole process, but a signal stack belongs to one thread, so each thread that runs
 * fibers must call watchForStackOverflow itself.
 */
#include "softgpu/processor/stack_overflow.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

#include "softgpu/processor/fiber.h"

namespace softgpu {
namespace {

struct sigaction previousSegv;
struct sigaction previousBus;

// Only async-signal-safe calls from here to the handler's end.
void writeText(const char* text) {
  std::size_t left = std::strlen(text);
  // write may take only part of the text, so the loop resumes after the bytes written; on an error
  // or no progress it gives up.
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) {
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

void writeKibibytes(std::size_t bytes) {
  char digits[24];
  char* end = digits + sizeof digits;
  // Digits fill the buffer from its end: 131072 bytes are 128 KiB, stored as 8, 2, 1. The do loop
  // still prints 0 for less than 1024 bytes.
  char* first = end;
  *--first = '\0';
  std::size_t kibibytes = bytes / 1024;
  do {
    *--first = static_cast<char>('0' + kibibytes % 10);
    kibibytes /= 10;
  } while (kibibytes > 0 && first > digits);
  writeText(first);
}

// Puts the signal back to its default action: the faulting instruction runs again on the
// handler's return, faults again and ends the process by the signal.
void restoreDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void passOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = signal == SIGBUS ? previousBus : previousSegv;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    // An ignored fault is treated like a default one: returning with this handler still in place
    // would repeat the fault endlessly.
    restoreDefault(signal);
  } else {
    previous.sa_handler(signal);
  }
}

void onFault(int signal, siginfo_t* info, void* context) {
  const Fiber* fiber = Fiber::running();
  if (fiber == nullptr || !fiber->inGuard(info->si_addr)) {
    passOn(signal, info, context);
    return;
  }
  writeText("softgpu: stack overflow on a fiber (a stack of ");
  writeKibibytes(fiber->stackBytes());
  writeText(" KiB, used up by the program running on it); the process ends\n");
  restoreDefault(signal);
}

void installHandler() {
  struct sigaction action {};
  action.sa_sigaction = &onFault;
  // Without SA_ONSTACK the handler's frame would go on the exhausted stack and fault again.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previousSegv);
  sigaction(SIGBUS, &action, &previousBus);
}

// The calling thread's alternate signal stack, unless it had one already.
class AlternateSignalStack {
 public:
  AlternateSignalStack() {
    stack_t current{};
    // A stack the thread already has is kept, and installed_ stays false so that the destructor
    // leaves it alone.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
      return;
    }
    const std::size_t bytes = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
    memory_ = std::make_unique<std::byte[]>(bytes);
    stack_t stack{};
    stack.ss_sp = memory_.get();
    stack.ss_size = bytes;
    installed_ = sigaltstack(&stack, nullptr) == 0;
  }
  ~AlternateSignalStack() {
    if (installed_) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      // Must come before memory_ is freed, which happens after this body.
      sigaltstack(&off, nullptr);
    }
  }
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  std::unique_ptr<std::byte[]> memory_;
  bool installed_ = false;
};

}  // namespace

void watchForStackOverflow() {
  static std::once_flag installed;
  std::call_once(installed, &installHandler);
  thread_local AlternateSignalStack stack;
}

}  // namespace softgpu
