#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

namespace music {

// A value that changes over show time: straight lines between (seconds, value) points,
// held flat before the first point and after the last.
class Curve {
 public:
  Curve(std::initializer_list<std::pair<double, double>> points) : points_(points) {}

  double at(double seconds) const {
    if (seconds <= points_.front().first) {
      return points_.front().second;
    }
    for (std::size_t i = 1; i < points_.size(); ++i) {
      const auto& [endTime, endValue] = points_[i];
      if (seconds < endTime) {
        const auto& [startTime, startValue] = points_[i - 1];
        const double progress = (seconds - startTime) / (endTime - startTime);
        return startValue + (endValue - startValue) * progress;
      }
    }
    return points_.back().second;
  }

 private:
  std::vector<std::pair<double, double>> points_;
};

}  // namespace music
