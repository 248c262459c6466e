// Fibers: each keeps its own stack and registers across yields, and resumes exactly where it
// yielded, however the resumes of many fibers interleave.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "softgpu/processor/fiber.h"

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

}  // namespace
