#include "softgpu/processor/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define GLOWROOM_FIBER_ANNOTATIONS 1
#endif

extern "C" void glowroom_fiber_switch(void** saveStackPointer, void* loadStackPointer);
extern "C" void glowroom_fiber_start();

extern "C" [[noreturn]] void glowroom_fiber_main(void* fiber) {
  static_cast<softgpu::Fiber*>(fiber)->run();
  std::fputs("softgpu: a fiber's entry returned\n", stderr);
  std::abort();
}

namespace softgpu {
namespace {

std::size_t pageBytes() {
  static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

}  // namespace

Fiber::Fiber(std::size_t stackBytes, Entry entry, void* argument)
    : entry_(entry), argument_(argument) {
  const std::size_t page = pageBytes();
  const std::size_t stack = (stackBytes + page - 1) / page * page;
  mappingBytes_ = stack + page;
  void* mapping = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) {
    throw std::bad_alloc();
  }
  mapping_ = static_cast<std::byte*>(mapping);
  mprotect(mapping_, page, PROT_NONE);  // an overflow faults instead of overwriting
  // The switch pops six registers and jumps to the address above them; r12 carries `this`.
  auto* top = reinterpret_cast<std::uintptr_t*>(mapping_ + mappingBytes_);
  *--top = 0;
  *--top = reinterpret_cast<std::uintptr_t>(&glowroom_fiber_start);
  *--top = 0;                                       // rbp
  *--top = 0;                                       // rbx
  *--top = reinterpret_cast<std::uintptr_t>(this);  // r12
  *--top = 0;                                       // r13
  *--top = 0;                                       // r14
  *--top = 0;                                       // r15
  fiberStackPointer_ = top;
}

Fiber::~Fiber() {
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  // Frames still open on the stack left their guards poisoned; memory mapped here later must
  // not inherit them.
  __asan_unpoison_memory_region(mapping_, mappingBytes_);
#endif
  munmap(mapping_, mappingBytes_);
}

void Fiber::resume() {
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, mapping_ + pageBytes(), mappingBytes_ - pageBytes());
  glowroom_fiber_switch(&callerStackPointer_, fiberStackPointer_);
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#else
  glowroom_fiber_switch(&callerStackPointer_, fiberStackPointer_);
#endif
}

void Fiber::yield() {
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, callerStackBottom_, callerStackBytes_);
  glowroom_fiber_switch(&fiberStackPointer_, callerStackPointer_);
  __sanitizer_finish_switch_fiber(fakeStack, &callerStackBottom_, &callerStackBytes_);
#else
  glowroom_fiber_switch(&fiberStackPointer_, callerStackPointer_);
#endif
}

void Fiber::run() {
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  __sanitizer_finish_switch_fiber(nullptr, &callerStackBottom_, &callerStackBytes_);
#endif
  entry_(argument_);
}

}  // namespace softgpu
