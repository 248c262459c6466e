#pragma once
// A minimal stackful fiber: a stack of its own and a switch that costs a few nanoseconds.
// The batched ray dispatch parks each pixel's programs on one while the pixel's ray waits
// to be traced with those of other pixels.
//
// Faults on a fiber end loudly, never in silence:
// - Below the stack lies a guard region wider than any frame of the code that runs on
//   fibers (which is built with stack-clash protection, so that a larger frame probes its
//   way down page by page): an overflow faults in the guard, and a handler on an alternate
//   signal stack ends the process with a message that names the fiber's stack.
// - An exception that leaves the entry ends the fiber and is thrown again from the
//   resume() that ran it.
// - The switch keeps each side's floating-point modes (MXCSR and the x87 control word, or
//   FPCR): a fiber that sets flush-to-zero or a rounding mode does not pass it on.

#include <cstddef>
#include <exception>

namespace softgpu {

class Fiber {
 public:
  using Entry = void (*)(void* argument);

  // Bytes of the inaccessible region below each fiber's stack.
  static constexpr std::size_t guardBytes = 64 * 1024;

  // The fiber starts running `entry(argument)` at its first resume(); when the entry
  // returns or throws, the fiber has finished. Fibers run on the thread that created them.
  Fiber(std::size_t stackBytes, Entry entry, void* argument);
  // Releases the stack; the fiber must not be running.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs the fiber from where it last yielded until it yields again or finishes; throws
  // what the entry threw. Resuming a finished fiber ends the process with a message.
  void resume();
  // Called on the fiber: goes back to the resume() that ran it.
  void yield();
  bool finished() const { return finished_; }

  // The first code run on the fiber's stack.
  [[noreturn]] void run();

  // The fiber running on the calling thread, if any.
  static Fiber* running();
  // Whether the address lies in the guard region below this fiber's stack.
  bool inGuard(const void* address) const;
  std::size_t stackBytes() const;

 private:
  std::byte* stackBottom() const;

  // First: the unwind rules of a fiber's first frame find the resumer's saved registers
  // through it (see the switch's .S files).
  void* callerStackPointer_ = nullptr;
  void* fiberStackPointer_ = nullptr;
  std::byte* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  // Whole pages above the stack, of which the part below the first frame is in use too (the
  // stack's colour: see fiber.cpp).
  std::size_t colourBytes_ = 0;
  Entry entry_;
  void* argument_;
  bool finished_ = false;
  std::exception_ptr thrown_;
  // The fiber this one's resume() interrupted on the same thread, if any.
  Fiber* resumedFrom_ = nullptr;
  // What AddressSanitizer is told of the stacks at each switch (unused otherwise).
  const void* callerStackBottom_ = nullptr;
  std::size_t callerStackBytes_ = 0;
};

}  // namespace softgpu
