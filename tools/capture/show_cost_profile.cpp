#include "tools/capture/show_cost_profile.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace capture {
namespace {

// Whole-frame wall time every 2.5 s of show time, divided by that at 0 s, from
//   glowroom-framebench --times 0:102.5:2.5 --frames 3 --no-rays --no-scaling
// (median of three frames each, at 800 x 600). The lettering, the statue and the screens of
// the later scenes trace several times the rays of the opening.
constexpr double profileStep = 2.5;
constexpr std::array<double, 42> profile = {
    1.00, 1.10, 1.11, 1.15, 1.39, 1.37, 1.23, 1.23, 1.40, 1.35, 1.30, 1.38, 1.23, 1.13,
    1.31, 1.84, 1.84, 1.81, 1.30, 1.25, 1.83, 3.19, 4.39, 7.28, 5.62, 5.22, 5.91, 5.68,
    3.66, 3.44, 4.28, 5.20, 5.41, 3.74, 5.44, 4.45, 4.41, 4.46, 3.85, 5.54, 5.63, 5.50};

}  // namespace

double relativeFrameCost(double showTime) {
  const double position = std::fmax(0.0, showTime / profileStep);
  const auto below = static_cast<std::size_t>(
      std::fmin(std::floor(position), static_cast<double>(profile.size() - 1)));
  if (below + 1 >= profile.size()) {
    return profile.back();
  }
  const double along = position - static_cast<double>(below);
  return profile[below] + (profile[below + 1] - profile[below]) * along;
}

}  // namespace capture
