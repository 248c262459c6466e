/*
 * Estimates the remaining time from running sums of frame costs, so that an estimate needs no
 * loop.
 */
#include "tools/capture/time_left.h"

#include <algorithm>

namespace capture {

TimeLeft::TimeLeft(const std::vector<double>& expectedCosts) : costBefore_{0.0} {
  for (const double cost : expectedCosts) {
    costBefore_.push_back(costBefore_.back() + std::max(cost, 0.0));
  }
}

TimeLeft::TimeLeft(std::size_t frames) : TimeLeft(std::vector<double>(frames, 1.0)) {}

double TimeLeft::secondsLeft(std::size_t done, double elapsedSeconds) const {
  done = std::min(done, frames());
  const double costDone = costBefore_[done];
  if (costDone <= 0.0) {
    return 0.0;
  }
  // Costs 1, 1, 4 with two frames done in 10 s: 10 / 2 * (6 - 2) = 20 s left.
  return elapsedSeconds / costDone * (costBefore_.back() - costDone);
}

}  // namespace capture
