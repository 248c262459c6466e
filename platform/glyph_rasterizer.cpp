/*
 * Finds a font file through fontconfig, opens and sizes it with FreeType, and turns single
 * characters into small coverage bitmaps. The constructor does all the lookup and scaling once,
 * and throws PlatformError if a step fails, so a constructed object is ready for rasterizeGlyph.
 * Each call then reuses the one open face and copies the result out of FreeType's memory.
 */
#include "platform/glyph_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>

#include "platform/platform_error.h"

namespace platform {
namespace {

struct FontLocation {
  std::string file;
  int faceIndex = 0;
};

// The destroy function is a template argument, so the deleter holds no state. unique_ptr does not
// call it for a null pointer.
template <typename T, void (*destroy)(T*)>
struct Deleter {
  void operator()(T* object) const { destroy(object); }
};
using ConfigPtr = std::unique_ptr<FcConfig, Deleter<FcConfig, FcConfigDestroy>>;
using PatternPtr = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;

// A face can list several family names, so all are tried until fontconfig reports no more. The
// comparison is exact, including upper and lower case.
bool hasFamily(const FcPattern* pattern, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (family == reinterpret_cast<const char*>(name)) {
      return true;
    }
  }
  return false;
}

// fontconfig always answers with its best match; only a face of the requested family
// counts as found, never a fallback face.
FontLocation findFont(const FontRequest& request) {
  const std::string missing = "font \"" + request.family +
                              "\" not found through fontconfig; install the Debian package " +
                              request.package;
  const ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) {
    throw PlatformError("fontconfig cannot load its configuration; " + missing);
  }
  const PatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(request.family.c_str()));
  // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const PatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || !hasFamily(match.get(), request.family) ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    throw PlatformError(missing);
  }
  // The file string belongs to match, so it is copied into the location before match is released.
  FontLocation location{reinterpret_cast<const char*>(file), 0};
  // If the pattern has no index, faceIndex keeps its 0, the first face in the file.
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &location.faceIndex);
  return location;
}

// Windows maps a positive font height to the cell height, the Windows ascent plus
// descent; the em is scaled so that the cell spans glyphCellHeight pixels.
struct CellMetrics {
  double unitsPerCell = 0;
  double winAscent = 0;
};

// Without an OS/2 table, or when its two Windows values add up to 0, the face's general metrics
// are used. There the descender is normally negative, so subtracting it adds its depth to the
// height.
CellMetrics cellMetrics(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    return {static_cast<double>(os2->usWinAscent + os2->usWinDescent),
            static_cast<double>(os2->usWinAscent)};
  }
  return {static_cast<double>(face->ascender - face->descender),
          static_cast<double>(face->ascender)};
}

std::uint8_t coverageLevel(unsigned char gray) {
  // Adding 127 rounds to the nearest level instead of down: gray 0 gives 0 and gray 255 gives
  // glyphCoverageLevels - 1.
  return static_cast<std::uint8_t>((gray * (glyphCoverageLevels - 1) + 127) / 255);
}

std::string describe(char16_t code) {
  return "U+" + std::to_string(static_cast<int>(code));
}

}  // namespace

struct GlyphRasterizer::Font {
  std::string file;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::int32_t ascent = 0;

  // The face goes before the library, since FT_Done_FreeType also destroys the faces still open in
  // it. The null tests matter when the constructor throws halfway: font_ is already a complete
  // member by then, so this destructor still runs.
  ~Font() {
    if (face != nullptr) {
      FT_Done_Face(face);
    }
    if (library != nullptr) {
      FT_Done_FreeType(library);
    }
  }
};

GlyphRasterizer::GlyphRasterizer(const FontRequest& request) : font_(std::make_unique<Font>()) {
  const FontLocation location = findFont(request);
  font_->file = location.file;
  if (FT_Init_FreeType(&font_->library) != 0) {
    throw PlatformError("FreeType cannot be initialised");
  }
  const FT_Error opened =
      FT_New_Face(font_->library, location.file.c_str(), location.faceIndex, &font_->face);
  if (opened == FT_Err_Out_Of_Memory) {
    throw PlatformError("not enough memory to open the font file " + location.file);
  }
  if (opened != 0) {
    throw PlatformError("FreeType cannot open the font file " + location.file + " (error " +
                        std::to_string(opened) + ")");
  }

  const CellMetrics cell = cellMetrics(font_->face);
  // With 2048 units per em and 2560 per cell, the em becomes 0.8 of glyphCellHeight. An em of 25.6
  // pixels is then requested as 1638 sixty-fourths.
  const double emPixels = glyphCellHeight * font_->face->units_per_EM / cell.unitsPerCell;
  FT_Size_RequestRec size{};
  size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  size.height = std::lround(emPixels * 64.0);  // 26.6 fixed point
  if (FT_Request_Size(font_->face, &size) != 0) {
    throw PlatformError("FreeType cannot size the font " + location.file);
  }
  // This is the baseline's distance below the cell top in whole pixels: 1920 of 2560 units gives
  // 0.75 of glyphCellHeight.
  font_->ascent =
      static_cast<std::int32_t>(std::lround(glyphCellHeight * cell.winAscent / cell.unitsPerCell));
}

GlyphRasterizer::~GlyphRasterizer() = default;

const std::string& GlyphRasterizer::fontFile() const {
  return font_->file;
}

GlyphBitmap GlyphRasterizer::rasterizeGlyph(char16_t code) {
  if (FT_Load_Char(font_->face, code, FT_LOAD_RENDER) != 0) {
    throw PlatformError("FreeType cannot render the character " + describe(code) + " of " +
                        font_->file);
  }
  // The slot belongs to the face and is overwritten by the next load, which is why the pixels are
  // copied out below.
  const FT_GlyphSlot slot = font_->face->glyph;
  const FT_Bitmap& source = slot->bitmap;
  if (source.pixel_mode != FT_PIXEL_MODE_GRAY) {
    throw PlatformError("FreeType gave no grey bitmap for the character " + describe(code));
  }

  GlyphBitmap glyph;
  glyph.ascent = font_->ascent;
  // A blank character such as a space has no pixels; it returns with only the ascent set.
  if (source.width == 0 || source.rows == 0) {
    return glyph;
  }
  glyph.width = source.width;
  glyph.height = source.rows;
  glyph.originX = slot->bitmap_left;
  glyph.originY = slot->bitmap_top;
  // Rounds each row up to a multiple of 4 bytes: width 5 gives pitch 8, and width 8 stays 8. The
  // padding bytes stay 0 from the assign.
  glyph.pitch = (glyph.width + 3) & ~3u;
  glyph.pixels.assign(std::size_t{glyph.pitch} * glyph.height, 0);

  // A negative FreeType pitch means the buffer holds the bottom row first.
  const std::size_t sourceStride = static_cast<std::size_t>(std::abs(source.pitch));
  for (std::uint32_t row = 0; row < glyph.height; ++row) {
    // Output rows run top first: with a negative pitch and 10 rows, output row 0 reads source row
    // 9.
    const std::uint32_t sourceRow = source.pitch >= 0 ? row : glyph.height - 1 - row;
    const unsigned char* in = source.buffer + sourceRow * sourceStride;
    std::uint8_t* out = glyph.pixels.data() + std::size_t{row} * glyph.pitch;
    for (std::uint32_t x = 0; x < glyph.width; ++x) {
      out[x] = coverageLevel(in[x]);
    }
  }
  return glyph;
}

}  // namespace platform
