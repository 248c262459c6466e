#include "show/screen_texts.h"

#include <algorithm>
#include <cmath>

namespace show {

float titleSize(float showTime) {
  const double growth = std::clamp(0.5 * showTime - 2.5, 0.0, 1.0);
  return static_cast<float>(growth * 0.8);
}

// Four units a second over a 60-unit run, restarting on whole units of the run. The
// truncations are done in floating point so that no show time can overflow an integer.
float bannerScroll(float showTime) {
  const float u = 4.0f * showTime;
  const double runs = std::trunc(std::trunc(u) / 60.0);
  return 20.0f - (u - static_cast<float>(60.0 * runs));
}

float greetingBannerSize(float showTime) {
  const float wave = std::sin(4.0f * showTime);
  return static_cast<float>(std::fabs(wave * 0.3) + 0.5);
}

}  // namespace show
