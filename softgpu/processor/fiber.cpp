#include "softgpu/processor/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "softgpu/processor/stack_overflow.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define GLOWROOM_FIBER_ANNOTATIONS 1
#endif

extern "C" void glowroom_fiber_switch(void** saveStackPointer, void* loadStackPointer);
extern "C" void glowroom_fiber_entry();

extern "C" [[noreturn]] void glowroom_fiber_main(void* fiber) {
  static_cast<softgpu::Fiber*>(fiber)->run();
}

namespace softgpu {
namespace {

std::size_t pageBytes() {
  static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// The block the switch pops when it enters a fiber for the first time (see the .S file of
// each processor): glowroom_fiber_entry as the return address, the Fiber in the register
// glowroom_fiber_entry hands to glowroom_fiber_main, the floating-point modes at their
// defaults, every other register zero.
#if defined(__x86_64__)
struct FirstBlock {
  std::uint32_t mxcsr = 0x1f80;       // every exception masked, round to nearest
  std::uint16_t x87Control = 0x037f;  // every exception masked, extended precision
  std::uint16_t unused = 0;
  std::uint64_t r15 = 0, r14 = 0, r13 = 0, r12 = 0, rbx = 0, rbp = 0;
  std::uint64_t returnAddress = 0;
};
static_assert(sizeof(FirstBlock) == 64);
// At a function's entry the stack pointer is 8 past a multiple of 16.
constexpr std::size_t stackPointerRemainder = 8;

void* layFirstBlock(std::byte* stackTop, Fiber* fiber) {
  auto* block =
      reinterpret_cast<FirstBlock*>(stackTop - 16 - sizeof(FirstBlock) + stackPointerRemainder);
  *block = FirstBlock{};
  block->r12 = reinterpret_cast<std::uintptr_t>(fiber);
  block->returnAddress = reinterpret_cast<std::uintptr_t>(&glowroom_fiber_entry);
  return block;
}
#elif defined(__aarch64__)
struct FirstBlock {
  std::uint64_t x[12] = {};  // x19 to x30
  std::uint64_t d[8] = {};   // d8 to d15
  std::uint64_t fpcr = 0;    // round to nearest, no flush to zero, no traps
  std::uint64_t unused = 0;
};
static_assert(sizeof(FirstBlock) == 176);

void* layFirstBlock(std::byte* stackTop, Fiber* fiber) {
  auto* block = reinterpret_cast<FirstBlock*>(stackTop - sizeof(FirstBlock));
  *block = FirstBlock{};
  block->x[0] = reinterpret_cast<std::uintptr_t>(fiber);                   // x19
  block->x[11] = reinterpret_cast<std::uintptr_t>(&glowroom_fiber_entry);  // x30
  return block;
}
#else
#error "softgpu's fibers have a switch for x86-64 and AArch64 only"
#endif

thread_local Fiber* runningFiber [[gnu::tls_model("initial-exec")]] = nullptr;

// Where a fiber's stack starts below the end of its mapping. Mappings start on page bounds,
// so stacks that all started at their mapping's end would put the frames of every fiber at
// the same offsets within a page, and largely at the same offsets within the second-level
// cache's span too: the same cache sets, which then hold the frames of only as many fibers
// as they have ways, while a batched dispatch keeps its many fibers' frames in use side by
// side. Each new fiber of a thread starts its stack 17 cache lines below the one before
// (wrapping after 64), so that the fibers' frames spread over the sets.
constexpr std::size_t colourStep = 17 * 64;
constexpr std::size_t colours = 64;
thread_local std::size_t nextColour = 0;

}  // namespace

Fiber::Fiber(std::size_t stackBytes, Entry entry, void* argument)
    : entry_(entry), argument_(argument) {
  static_assert(offsetof(Fiber, callerStackPointer_) == 0);
  watchForStackOverflow();
  const std::size_t page = pageBytes();
  const std::size_t guard = (guardBytes + page - 1) / page * page;
  const std::size_t stack = (stackBytes + page - 1) / page * page;
  const std::size_t colour = nextColour++ % colours * colourStep;
  colourBytes_ = (colour + page - 1) / page * page;
  mappingBytes_ = guard + stack + colourBytes_;
  void* mapping = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) {
    throw std::bad_alloc();
  }
  mapping_ = static_cast<std::byte*>(mapping);
  if (mprotect(mapping_, guard, PROT_NONE) != 0) {
    const int error = errno;
    munmap(mapping_, mappingBytes_);
    throw std::system_error(error, std::generic_category(), "softgpu: a fiber's stack guard");
  }
  fiberStackPointer_ = layFirstBlock(mapping_ + mappingBytes_ - colour, this);
}

Fiber::~Fiber() {
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  // Frames still open on the stack left their guards poisoned; memory mapped here later must
  // not inherit them.
  __asan_unpoison_memory_region(stackBottom(), stackBytes() + colourBytes_);
#endif
  munmap(mapping_, mappingBytes_);
}

std::byte* Fiber::stackBottom() const {
  return mapping_ + mappingBytes_ - colourBytes_ - stackBytes();
}

std::size_t Fiber::stackBytes() const {
  const std::size_t page = pageBytes();
  return mappingBytes_ - colourBytes_ - (guardBytes + page - 1) / page * page;
}

bool Fiber::inGuard(const void* address) const {
  const auto* byte = static_cast<const std::byte*>(address);
  return byte >= mapping_ && byte < stackBottom();
}

Fiber* Fiber::running() {
  return runningFiber;
}

void Fiber::resume() {
  if (finished_) {
    std::fputs("softgpu: a fiber was resumed after it had finished\n", stderr);
    std::abort();
  }
  resumedFrom_ = runningFiber;
  runningFiber = this;
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, stackBottom(), stackBytes() + colourBytes_);
  glowroom_fiber_switch(&callerStackPointer_, fiberStackPointer_);
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#else
  glowroom_fiber_switch(&callerStackPointer_, fiberStackPointer_);
#endif
  runningFiber = resumedFrom_;
  if (thrown_) {
    std::rethrow_exception(std::exchange(thrown_, nullptr));
  }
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
  try {
    entry_(argument_);
  } catch (...) {
    thrown_ = std::current_exception();
  }
  finished_ = true;
  // Back to the resumer for good; a null fake stack tells AddressSanitizer that this stack
  // is done with.
#if defined(GLOWROOM_FIBER_ANNOTATIONS)
  __sanitizer_start_switch_fiber(nullptr, callerStackBottom_, callerStackBytes_);
#endif
  glowroom_fiber_switch(&fiberStackPointer_, callerStackPointer_);
  std::abort();  // a finished fiber is never entered again
}

}  // namespace softgpu
