#pragma once
// A minimal stackful fiber: a stack of its own, guarded below by an inaccessible page, and a
// switch that costs a few nanoseconds. The batched ray dispatch parks each pixel's programs
// on one while the pixel's ray waits to be traced with those of other pixels.

#include <cstddef>

namespace softgpu {

class Fiber {
 public:
  using Entry = void (*)(void* argument);

  // The fiber starts running `entry(argument)` at its first resume(); the entry never
  // returns, it yields.
  Fiber(std::size_t stackBytes, Entry entry, void* argument);
  // Releases the stack; the fiber must not be running.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs the fiber from where it last yielded until it yields again.
  void resume();
  // Called on the fiber: goes back to the resume() that ran it.
  void yield();

  // The first code run on the fiber's stack.
  void run();

 private:
  // First: the unwind rules of a fiber's first frame find the resumer's saved registers
  // through it (see the switch's .S files).
  void* callerStackPointer_ = nullptr;
  void* fiberStackPointer_ = nullptr;
  std::byte* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  Entry entry_;
  void* argument_;
  // What AddressSanitizer is told of the stacks at each switch (unused otherwise).
  const void* callerStackBottom_ = nullptr;
  std::size_t callerStackBytes_ = 0;
};

}  // namespace softgpu
