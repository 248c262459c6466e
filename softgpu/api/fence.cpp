/*
 * Lets threads sleep until a fence reaches a value. A waiter whose value is still ahead is parked
 * in the fence's list; a later signal takes it out and sets its event. Events are set after the
 * fence's lock is released, so the fence's mutex and an event's are never held together.
 */
#include "softgpu/api/fence.h"

#include <algorithm>
#include <chrono>

namespace softgpu {

void Event::set() {
  {
    const std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  changed_.notify_all();
}

bool Event::wait(std::int64_t timeoutMilliseconds) {
  std::unique_lock lock(mutex_);
  if (timeoutMilliseconds < 0) {
    changed_.wait(lock, [this] { return signalled_; });
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                [this] { return signalled_; })) {
    return false;
  }
  // Reset under the same lock that saw it set, so one set() lets a single waiting thread through,
  // although notify_all wakes them all.
  signalled_ = false;
  return true;
}

std::uint64_t Fence::completedValue() const {
  const std::lock_guard lock(mutex_);
  return value_;
}

HResult Fence::setEventOnCompletion(std::uint64_t value, std::shared_ptr<Event> event) {
  if (!event) {
    return E_INVALIDARG;
  }
  {
    const std::lock_guard lock(mutex_);
    if (value_ < value) {
      waiters_.push_back({value, std::move(event)});
      return S_OK;
    }
  }
  event->set();
  return S_OK;
}

void Fence::signal(std::uint64_t value) {
  std::vector<Waiter> due;
  {
    const std::lock_guard lock(mutex_);
    value_ = value;
    // Gathers the due waiters at the tail, in no fixed order: with waiters at 3, 5 and 7,
    // signal(5) keeps 7 and takes out 3 and 5.
    const auto firstDue = std::partition(waiters_.begin(), waiters_.end(),
                                         [value](const Waiter& w) { return w.value > value; });
    due.assign(firstDue, waiters_.end());
    waiters_.erase(firstDue, waiters_.end());
  }
  for (const Waiter& waiter : due) {
    waiter.event->set();
  }
}

}  // namespace softgpu
