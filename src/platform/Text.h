// Text drawing with FreeType glyphs and fontconfig faces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Surface.h"
#include "platform/WinTypes.h"

// What a font is asked for. Faces and glyphs are cached behind the scenes, so
// making a FontSpec and drawing with it every frame stays cheap.
struct FontSpec {
  int height = 0;  // > 0: character cell height (ascent + descent) in pixels;
                   // < 0: em height of -height pixels; 0: a default size (16 px
                   // cell). Sizes beyond 1024 pixels are drawn at 1024.
  int width = 0;   // average character width; 0 lets the face decide, other
                   // widths stretch or squeeze the glyphs horizontally
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::string face;  // family name, e.g. "Arial"; resolved through fontconfig
};

// Draws UTF-8 `text` in colour `rgb` (0x00RRGGBB) with the top-left corner of
// its character cell at (x, y). Glyph edges are anti-aliased against what is
// already there; nothing is drawn outside `clip` or the surface. Characters the
// face lacks are taken from a face that has them (a CJK face for Chinese).
void DrawText(Surface& target, int x, int y, std::string_view text, const FontSpec& font,
              std::uint32_t rgb, const CRect& clip);

// A text laid down once as its glyphs' coverage, to be drawn again and again
// (in any colour) without laying it out each time: what DrawText would draw,
// as one picture of coverage (glyphs that overlap add up), without underline
// or strike-out. `left`, `top`: the picture's corner from the cell's top-left.
struct TextMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, 0..255
  CSize size;                          // MeasureText's answer for the text
};
// Empty (width 0) for an empty text, no font, or a text of more than a
// million pixels.
TextMask MaskText(std::string_view text, const FontSpec& font);
// Draws `mask` in colour `rgb` (0x00RRGGBB) with the cell's top-left at
// (x, y), anti-aliased against what is there, inside `clip` only.
void DrawTextMask(Surface& target, int x, int y, const TextMask& mask, std::uint32_t rgb, const CRect& clip);

// Advance width of `text` and the font's cell height, in pixels. Control
// characters take no room; a byte that is not valid UTF-8 counts as U+FFFD.
CSize MeasureText(std::string_view text, const FontSpec& font);

// The face a character is drawn with, for tests and diagnostics: its file and
// index in it, its family, whether it has the character, and whether
// fontconfig counts it a face for Simplified Chinese (zh-cn), the language of
// the game's Han characters.
struct TextFace {
  std::string file;
  int index = 0;
  std::string family;
  bool hasChar = false;
  bool forTextLanguage = false;
};
TextFace FaceForCharacter(char32_t cp, const FontSpec& font);
