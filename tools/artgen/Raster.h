// Pictures as the game stores them: 24-bit colour, pure green where the
// screen behind shows through.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

inline constexpr std::uint32_t kKey = 0x00FF00;  // pure green, 0x00RRGGBB

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom

  Image() = default;
  Image(int w, int h, std::uint32_t fill = kKey)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Copies `src` into `dst` with its top-left corner at (x, y), clipped.
void Paste(Image& dst, const Image& src, int x, int y);

// Mirror image, moved `shift` pixels to the right (vacated columns keyed).
Image MirrorShifted(const Image& src, int shift);

// An ARGB32 cairo surface to a keyed picture: a pixel at least half covered
// becomes fully opaque in its own (unblended) colour, every other pixel pure
// green. An opaque pixel that happens to be pure green is nudged off it.
Image KeyedFromCairo(cairo_surface_t* surface);

// An RGB24 (or ARGB32, alpha ignored) cairo surface to an opaque picture.
Image OpaqueFromCairo(cairo_surface_t* surface);

// A cairo RGB24 surface holding the picture (for PNG sheets and scaling).
cairo_surface_t* CairoFromImage(const Image& image);

// Writes a 24-bit, bottom-up Windows bitmap. Same picture, same bytes.
bool WriteBmp(const std::string& path, const Image& image);

// Writes a PNG through cairo.
bool WritePng(const std::string& path, const Image& image);

}  // namespace artgen
