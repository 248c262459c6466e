#pragma once
// The time a capture has left. Frames cost very different amounts across the show (the
// later scenes trace several times the rays of the first), so the frames measured so far
// are not a fair sample of those to come. Each frame has an expected relative cost (from the
// show's cost profile, or 1 for all); the seconds measured so far over the expected cost of
// the frames done give this run's seconds per unit of cost, and the frames left are priced
// with it.

#include <cstddef>
#include <vector>

namespace capture {

class TimeLeft {
 public:
  // expectedCosts: one relative cost per frame, in the order they are rendered.
  explicit TimeLeft(const std::vector<double>& expectedCosts);
  // Every frame alike.
  explicit TimeLeft(std::size_t frames);

  std::size_t frames() const { return costBefore_.size() - 1; }

  // Seconds left after the first `done` frames took `elapsedSeconds`; 0 when none are done
  // (nothing is known yet) or all are.
  double secondsLeft(std::size_t done, double elapsedSeconds) const;

 private:
  std::vector<double> costBefore_;  // costBefore_[k]: the expected cost of frames 0 to k - 1
};

}  // namespace capture
