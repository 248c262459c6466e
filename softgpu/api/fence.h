#pragma once
// A fence: a 64-bit value the queue sets when it reaches a signal, with events that are set
// once the value reaches what was asked for. Event is an auto-reset event.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "softgpu/api/result.h"

namespace softgpu {

class Event {
 public:
  void set();
  // Waits until the event is set, then resets it. Returns false when the time-out (in
  // milliseconds; negative waits forever) passes first.
  bool wait(std::int64_t timeoutMilliseconds = -1);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

class Fence {
 public:
  explicit Fence(std::uint64_t initialValue) : value_(initialValue) {}

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  std::uint64_t completedValue() const;
  // The event is set as soon as the fence reaches `value`: at once when it already has.
  HResult setEventOnCompletion(std::uint64_t value, std::shared_ptr<Event> event);
  // Sets the value (it may go down, as on the platform) and sets the events now due.
  void signal(std::uint64_t value);

 private:
  struct Waiter {
    std::uint64_t value;
    std::shared_ptr<Event> event;
  };

  std::string name_ = "unnamed fence";
  mutable std::mutex mutex_;
  std::uint64_t value_;
  std::vector<Waiter> waiters_;
};

}  // namespace softgpu
