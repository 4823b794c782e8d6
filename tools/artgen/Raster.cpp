/*
 * Moves pictures between cairo surfaces, plain arrays of 0x00RRGGBB pixels and image files. A
 * drawn surface comes in through one of two readers: the keyed one chooses per pixel between a
 * solid colour and kKey, the opaque one just drops the top byte. Pasting and mirroring then work
 * on the arrays alone. On the way out, a BMP is assembled by hand in memory, while a PNG goes
 * through a temporary cairo surface.
 */
#include "Raster.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace artgen {

void Paste(Image& dst, const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height; ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= dst.height) continue;
    for (int sx = 0; sx < src.width; ++sx) {
      const int dx = x + sx;
      if (dx < 0 || dx >= dst.width) continue;
      // Key pixels are copied like any others, so a keyed `src` overwrites what was in `dst`
      // instead of letting it show through.
      dst.At(dx, dy) = src.At(sx, sy);
    }
  }
}

Image MirrorShifted(const Image& src, int shift) {
  Image out(src.width, src.height, kKey);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      // With width 10 and shift 3, x = 3 reads column 9 and x = 2 would read column 10, so columns
      // 0 to 2 keep the key. A negative shift vacates columns on the right.
      const int from = src.width - 1 - (x - shift);
      if (from >= 0 && from < src.width) out.At(x, y) = src.At(from, y);
    }
  }
  return out;
}

Image KeyedFromCairo(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Image out(w, h, kKey);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      // Skipped pixels keep the key from the fill. The test also keeps `a` well above zero for the
      // division below.
      if (a < 128) continue;
      // Premultiplied: divide the colour back out so that edge pixels keep
      // the figure's colour instead of a blend towards the key.
      auto channel = [&](int shift) {
        // Adding a / 2 rounds to nearest: c = 100 at a = 128 gives 25564 / 128 = 199.
        const std::uint32_t c = (p >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
      };
      std::uint32_t rgb = (channel(16) << 16) | (channel(8) << 8) | channel(0);
      if (rgb == kKey) rgb = 0x00FE00;
      out.At(x, y) = rgb;
    }
  }
  return out;
}

Image OpaqueFromCairo(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Image out(w, h, 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    // Cairo leaves the top byte of an RGB24 pixel undefined, so it is masked off to keep the
    // 0x00RRGGBB form.
    for (int x = 0; x < w; ++x) out.At(x, y) = row[x] & 0x00FFFFFF;
  }
  return out;
}

// The caller owns the returned surface and must destroy it.
cairo_surface_t* CairoFromImage(const Image& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) row[x] = 0xFF000000u | image.At(x, y);
  }
  cairo_surface_mark_dirty(s);
  return s;
}

namespace {

void PutLe16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void PutLe32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

}  // namespace

bool WriteBmp(const std::string& path, const Image& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  // BMP rows are padded to a multiple of four bytes: width 50 needs 150 and takes 152. The buffer
  // starts zeroed, so the padding bytes are the same each time.
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  const std::size_t imageBytes = rowBytes * image.height;
  const std::size_t headerBytes = 14 + 40;
  std::vector<unsigned char> b(headerBytes + imageBytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutLe32(b, 10, headerBytes);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, static_cast<std::uint32_t>(image.width));
  PutLe32(b, 22, static_cast<std::uint32_t>(image.height));  // positive: bottom-up rows
  PutLe16(b, 26, 1);                                         // planes
  PutLe16(b, 28, 24);                                        // bits per pixel
  PutLe32(b, 30, 0);                                         // no compression
  PutLe32(b, 34, static_cast<std::uint32_t>(imageBytes));
  PutLe32(b, 38, 2835);  // 72 dpi
  PutLe32(b, 42, 2835);
  for (int y = 0; y < image.height; ++y) {
    // Picture row 0 goes into the last row of the buffer, as the positive height demands.
    unsigned char* row = b.data() + headerBytes + rowBytes * (image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      row[3 * x] = p & 0xFF;             // blue
      row[3 * x + 1] = (p >> 8) & 0xFF;  // green
      row[3 * x + 2] = (p >> 16) & 0xFF; // red
    }
  }
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  return std::fwrite(b.data(), 1, b.size(), f.get()) == b.size();
}

bool WritePng(const std::string& path, const Image& image) {
  cairo_surface_t* s = CairoFromImage(image);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace artgen
