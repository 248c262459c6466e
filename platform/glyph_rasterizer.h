#pragma once
// Coverage bitmaps of single characters in the show's lettering face: IPAMincho, a
// fixed-pitch Japanese serif face, found through fontconfig and rendered by FreeType.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One character's black box (the smallest box around its ink) as coverage levels.
struct GlyphBitmap {
  std::uint32_t width = 0;   // black-box width in pixels
  std::uint32_t height = 0;  // black-box height in pixels
  std::int32_t originX = 0;  // left edge of the black box right of the character origin
  std::int32_t originY = 0;  // top edge of the black box above the baseline
  std::int32_t ascent = 0;   // the font's ascent in pixels
  std::uint32_t pitch = 0;   // bytes per row: width rounded up to a multiple of 4
  // height rows of pitch bytes, top row first; each a level from 0 (empty) to 16 (covered).
  std::vector<std::uint8_t> pixels;
};

inline constexpr int glyphCellHeight = 64;  // pixels from the ascent line to the descent line
inline constexpr int glyphCoverageLevels = 17;

// The face of the show's lettering and the Debian package that provides it.
struct FontRequest {
  std::string family = "IPAMincho";
  std::string package = "fonts-ipafont-mincho";
};

class GlyphRasterizer {
 public:
  // Finds and opens the face; throws PlatformError naming the package when the font is
  // not installed. The face is sized like a Windows font of positive height 64: its
  // Windows ascent plus descent span exactly glyphCellHeight pixels.
  explicit GlyphRasterizer(const FontRequest& request = {});
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // The coverage bitmap of one UTF-16 code unit. A character without ink (a space) gives
  // an empty bitmap. Throws PlatformError when FreeType cannot render the character.
  GlyphBitmap rasterizeGlyph(char16_t code);

  const std::string& fontFile() const;

 private:
  struct Font;
  std::unique_ptr<Font> font_;
};

}  // namespace platform
