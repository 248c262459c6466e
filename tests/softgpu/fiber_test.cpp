// Fibers: each keeps its own stack and registers across yields, and resumes exactly where it
// yielded, however the resumes of many fibers interleave.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "softgpu/processor/fiber.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using softgpu::Fiber;

// Counts up on its own stack, yielding after each step and logging its name and count.
struct Counter {
  std::string name;
  std::vector<std::string>* log = nullptr;
  std::unique_ptr<Fiber> fiber;

  static void run(void* self) {
    auto& counter = *static_cast<Counter*>(self);
    double lastValue = 0.5;  // kept in a callee-saved or stack slot across every switch
    for (int count = 0;; ++count) {
      counter.log->push_back(counter.name + std::to_string(count));
      lastValue *= 2.0;
      counter.fiber->yield();
      EXPECT_EQ(lastValue, 0.5 * (1 << (count + 1)));
    }
  }
};

TEST(Fiber, ResumesEachFiberWhereItYielded) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Counter>> counters;
  for (const char* name : {"a", "b", "c"}) {
    auto counter = std::make_unique<Counter>();
    counter->name = name;
    counter->log = &log;
    counter->fiber = std::make_unique<Fiber>(64 * 1024, &Counter::run, counter.get());
    counters.push_back(std::move(counter));
  }
  // a, b, c once each, then c and a again, then b twice.
  for (int i : {0, 1, 2, 2, 0, 1, 1}) {
    counters[i]->fiber->resume();
  }
  const std::vector<std::string> expected{"a0", "b0", "c0", "c1", "a1", "b1", "b2"};
  EXPECT_EQ(log, expected);
}

// Recursion deep into the fiber's stack, with a yield at the bottom.
struct Deep {
  std::unique_ptr<Fiber> fiber;
  long result = 0;

  long sum(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) {
      fiber->yield();
      return frame[0];
    }
    return depth + sum(depth - 1) + frame[0] - depth;
  }
  static void run(void* self) {
    auto& deep = *static_cast<Deep*>(self);
    for (;;) {
      deep.result = deep.sum(100);
      deep.fiber->yield();
    }
  }
};

TEST(Fiber, KeepsDeepFramesAcrossAYield) {
  Deep deep;
  deep.fiber = std::make_unique<Fiber>(256 * 1024, &Deep::run, &deep);
  deep.fiber->resume();  // down to the bottom, yields there
  EXPECT_EQ(deep.result, 0);
  deep.fiber->resume();  // back up through every frame
  EXPECT_EQ(deep.result, 5050);
}

// Notes where its first frame lies, then stays parked.
struct FirstFrame {
  std::unique_ptr<Fiber> fiber;
  std::uintptr_t address = 0;

  static void run(void* self) {
    auto& first = *static_cast<FirstFrame*>(self);
    volatile char local = 0;
    first.address = reinterpret_cast<std::uintptr_t>(&local);
    for (;;) {
      first.fiber->yield();
    }
  }
};

// The fibers of a batched dispatch keep their frames in use side by side: stacks that began
// at the same offset within a page would put them all into the same cache sets.
TEST(Fiber, StacksOfOneThreadBeginAtDifferentOffsetsWithinAPage) {
  constexpr std::size_t fibers = 16;
  std::vector<FirstFrame> firsts(fibers);
  std::set<std::uintptr_t> offsets;
  for (FirstFrame& first : firsts) {
    first.fiber = std::make_unique<Fiber>(128 * 1024, &FirstFrame::run, &first);
    first.fiber->resume();
    offsets.insert(first.address % 4096);
  }
  EXPECT_EQ(offsets.size(), fibers);
}

// Sets its own floating-point mode on its first run and checks at every later one that it
// still has it, whatever the resumer set in between.
struct ModeKeeper {
  int (*setMode)(int);
  int (*getMode)();
  int fiberMode = 0;
  std::unique_ptr<Fiber> fiber;
  int seenOnFiber = -1;

  static void run(void* self) {
    auto& keeper = *static_cast<ModeKeeper*>(self);
    keeper.setMode(keeper.fiberMode);
    for (;;) {
      keeper.seenOnFiber = keeper.getMode();
      keeper.fiber->yield();
    }
  }
};

int setRounding(int mode) {
  return std::fesetround(mode);
}
int getRounding() {
  return std::fegetround();
}

#if defined(__x86_64__)
// Flush-to-zero and denormals-are-zero, the modes Embree asks for around its calls.
int setFlushToZero(int on) {
  _mm_setcsr(on ? _mm_getcsr() | 0x8040 : _mm_getcsr() & ~0x8040u);
  return 0;
}
int getFlushToZero() {
  return (_mm_getcsr() & 0x8040) != 0 ? 1 : 0;
}
// The x87 unit's precision control (bits 8 and 9: 0 single, 2 double, 3 extended).
int setX87Precision(int precision) {
  unsigned short control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  control =
      static_cast<unsigned short>((control & ~0x300u) | (static_cast<unsigned>(precision) << 8));
  asm volatile("fldcw %0" : : "m"(control));
  return 0;
}
int getX87Precision() {
  unsigned short control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return (control >> 8) & 3;
}
#endif

TEST(Fiber, KeepsEachSidesFloatingPointModes) {
  struct Case {
    const char* name;
    int (*setMode)(int);
    int (*getMode)();
    int fiberMode;
    int resumerMode;
  };
  const std::vector<Case> cases {
    {"rounding upward on the fiber", &setRounding, &getRounding, FE_UPWARD, FE_TONEAREST},
        {"rounding toward zero on the resumer", &setRounding, &getRounding, FE_TONEAREST,
         FE_TOWARDZERO},
#if defined(__x86_64__)
        {"flush to zero on the fiber", &setFlushToZero, &getFlushToZero, 1, 0},
        {"x87 single precision on the fiber", &setX87Precision, &getX87Precision, 0, 3},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = c.getMode();
    c.setMode(c.resumerMode);
    ModeKeeper keeper{c.setMode, c.getMode, c.fiberMode, nullptr};
    keeper.fiber = std::make_unique<Fiber>(64 * 1024, &ModeKeeper::run, &keeper);
    for (int round = 0; round < 3; ++round) {
      keeper.fiber->resume();
      EXPECT_EQ(c.getMode(), c.resumerMode);
      EXPECT_EQ(keeper.seenOnFiber, c.fiberMode);
    }
    c.setMode(before);
  }
}

// Recursion on a fiber with frames of a chosen size, deep enough to use up any stack.
template <std::size_t frameBytes>
[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[frameBytes];
  frame[0] = static_cast<char>(depth);
  frame[frameBytes - 1] = frame[0];
  return depth == 0 ? frame[frameBytes - 1] : recurse<frameBytes>(depth - 1) + frame[0];
}

template <std::size_t frameBytes>
void overflow(void*) {
  recurse<frameBytes>(1 << 30);
}

TEST(FiberDeathTest, EndsTheProcessWithAMessageWhenItsStackOverflows) {
  struct Case {
    const char* name;
    Fiber::Entry entry;
  };
  // Small frames step into the guard; a frame wider than the guard probes its way down.
  const std::vector<Case> cases{
      {"frames of 512 bytes", &overflow<512>},
      {"frames of 24 KiB", &overflow<24 * 1024>},
      {"a frame wider than the guard", &overflow<Fiber::guardBytes + 64 * 1024>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          Fiber fiber(128 * 1024, c.entry, nullptr);
          fiber.resume();
        },
        "softgpu: stack overflow on a fiber \\(a stack of 128 KiB");
  }
}

// The argument: where the fiber itself is.
void throwOnSecondRun(void* fiber) {
  (*static_cast<Fiber**>(fiber))->yield();
  throw std::runtime_error("thrown on the fiber");
}

TEST(Fiber, ThrowsWhatItsEntryThrewFromTheResume) {
  Fiber* self = nullptr;
  Fiber fiber(64 * 1024, &throwOnSecondRun, &self);
  self = &fiber;
  fiber.resume();
  EXPECT_FALSE(fiber.finished());
  try {
    fiber.resume();
    ADD_FAILURE() << "the fiber's exception was not thrown from resume()";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "thrown on the fiber");
  }
  EXPECT_TRUE(fiber.finished());
  EXPECT_EQ(Fiber::running(), nullptr);
  EXPECT_DEATH(fiber.resume(), "softgpu: a fiber was resumed after it had finished");
}

}  // namespace
