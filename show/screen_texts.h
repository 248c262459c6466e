#pragma once
// The four texts of the screen pictures, the glyph buffers each one draws with, and how
// their sizes and positions move with the show time.

#include <cstddef>
#include <string_view>

namespace show {

// A text draws character k with glyph buffer firstSlot + k, spaces included.
struct ScreenText {
  std::u16string_view text;
  std::size_t firstSlot;
};

// Glyph buffer 0 holds the turning box's matrix; buffers 1 and 39 stay unused.
inline constexpr std::size_t boxSlot = 0;
inline constexpr ScreenText titleText{u"KELD", 2};
inline constexpr ScreenText subtitleText{u"Zurodid", 6};
inline constexpr ScreenText welcomeBanner{u"Welcome back Orvalensmoore", 13};
inline constexpr ScreenText greetingBanner{u"next is greeting time", 40};

// 0 until 5 s, growing linearly to 0.8 at 7 s, then 0.8. The subtitle is half as large.
float titleSize(float showTime);

// The banners' pen x: from 20 down to -40 in 15 s, then back to 20.
float bannerScroll(float showTime);

// Pulses between 0.5 and 0.8 with a period of pi/4 s.
float greetingBannerSize(float showTime);

}  // namespace show
