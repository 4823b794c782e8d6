// Writes small Windows bitmap files in the formats real tools produce, for
// tests of the loader. Pictures are given as 0x00RRGGBB rows, top row first.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testbmp {

enum class Format { Bits1, Bits4, Bits8, Bits16, Bits24, Bits32, Rle4, Rle8 };

// pixels must hold width * height entries before the picture is encoded; At does not check its
// range.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Low byte first, as bitmap files store their numbers; bits above the low 16 are dropped.
inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Palette of the picture's colours, in first-seen order.
inline std::vector<std::uint32_t> PaletteOf(const Picture& p) {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t c : p.pixels) {
    bool found = false;
    for (std::uint32_t q : palette) found = found || q == c;
    if (!found) palette.push_back(c);
  }
  return palette;
}

// A colour that is not in the palette gives entry 0, the same as the first colour.
inline int IndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t c) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<int>(i);
  }
  return 0;
}

// Encodes the picture; `topDown` stores rows top first (negative height).
inline std::vector<std::uint8_t> Encode(const Picture& p, Format format, bool topDown = false) {
  int bits = 24;
  std::uint32_t compression = 0;
  switch (format) {
    case Format::Bits1: bits = 1; break;
    case Format::Bits4: bits = 4; break;
    case Format::Bits8: bits = 8; break;
    case Format::Bits16: bits = 16; break;
    case Format::Bits24: bits = 24; break;
    case Format::Bits32: bits = 32; break;
    case Format::Rle4: bits = 4; compression = 2; break;
    case Format::Rle8: bits = 8; compression = 1; break;
  }
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    palette = PaletteOf(p);
    // Always a full palette of 2, 16 or 256 entries, filled up with black. Colours past that
    // number are cut off and then drawn as entry 0, so a picture should not have more than its
    // format can hold.
    palette.resize(std::size_t{1} << bits, 0);
  }

  std::vector<std::uint8_t> data;
  // Turns the position in the file into a picture row: with height 3, a bottom-up file starts with
  // row 2.
  auto rowOrder = [&](int i) { return topDown ? i : p.height - 1 - i; };
  if (compression == 0) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and get (120 +
    // 31) / 32 * 4 = 16.
    const int stride = ((p.width * bits + 31) / 32) * 4;
    for (int i = 0; i < p.height; ++i) {
      const int y = rowOrder(i);
      // Has to start as zeros, since the 1-bit and 4-bit cases only OR their pixels in and the
      // padding is never written.
      std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
      for (int x = 0; x < p.width; ++x) {
        const std::uint32_t c = p.At(x, y);
        const std::uint8_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (bits) {
          // The leftmost pixel is the highest bit: x = 9 sets 0x40 in row[1].
          case 1: if (IndexOf(palette, c)) row[x / 8] |= 0x80 >> (x % 8); break;
          // The even pixel of each pair goes into the high half of the byte.
          case 4: row[x / 2] |= IndexOf(palette, c) << (x % 2 ? 0 : 4); break;
          case 8: row[x] = static_cast<std::uint8_t>(IndexOf(palette, c)); break;
          case 16: {
            // Five bits a colour, the layout of uncompressed 16-bit bitmaps: 0xFF8000 gives 31 <<
            // 10 | 16 << 5 | 0 = 0x7E00.
            const std::uint16_t v = static_cast<std::uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            row[x * 2] = v & 0xFF;
            row[x * 2 + 1] = v >> 8;
            break;
          }
          case 24: row[x * 3] = b; row[x * 3 + 1] = g; row[x * 3 + 2] = r; break;
          case 32: row[x * 4] = b; row[x * 4 + 1] = g; row[x * 4 + 2] = r; row[x * 4 + 3] = 0; break;
        }
      }
      data.insert(data.end(), row.begin(), row.end());
    }
  } else {
    // Encoded runs: one run per stretch of equal pixels, rows bottom-up.
    for (int i = 0; i < p.height; ++i) {
      const int y = p.height - 1 - i;
      int x = 0;
      while (x < p.width) {
        const int index = IndexOf(palette, p.At(x, y));
        // Starts at 1, so x moves on each time and no run has the count 0, which marks an escape.
        // The count is one byte, so 300 equal pixels become runs of 255 and 45.
        int n = 1;
        while (x + n < p.width && n < 255 && IndexOf(palette, p.At(x + n, y)) == index) ++n;
        data.push_back(static_cast<std::uint8_t>(n));
        // A 4-bit run alternates between the two halves of its byte, so both carry the same index:
        // 5 becomes 0x55.
        data.push_back(static_cast<std::uint8_t>(bits == 4 ? (index << 4) | index : index));
        x += n;
      }
      data.push_back(0);
      data.push_back(0);  // end of line
    }
    data.push_back(0);
    data.push_back(1);  // end of bitmap
  }

  std::vector<std::uint8_t> out;
  // File header, info header and palette together, which is also where the pixel data starts: 54
  // for 24 bits, 54 + 1024 = 1078 for 8 bits.
  const std::uint32_t headerBytes = 14 + 40 + static_cast<std::uint32_t>(palette.size() * 4);
  out.push_back('B');
  out.push_back('M');
  Put32(out, headerBytes + static_cast<std::uint32_t>(data.size()));
  Put32(out, 0);
  Put32(out, headerBytes);
  // The info header begins here with its own size; the 14 bytes before it are the file header.
  // Readers go by fixed offsets, so the order and width of these fields must stay.
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(p.width));
  // The cast keeps the two's complement bits, so a height of 3 is stored as 0xFFFFFFFD when the
  // rows run top first.
  Put32(out, static_cast<std::uint32_t>(topDown ? -p.height : p.height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, compression);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, static_cast<std::uint32_t>(palette.size()));
  Put32(out, 0);
  for (std::uint32_t c : palette) Put32(out, c);  // B, G, R, 0 little-endian
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Makes no folders, so the parent of path has to exist.
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void Write(const std::string& path, const Picture& p, Format format = Format::Bits24,
                  bool topDown = false) {
  WriteFile(path, Encode(p, format, topDown));
}

// A w x h picture whose pixel (x, y) has colour fn(x, y).
template <typename Fn>
Picture Make(int w, int h, Fn fn) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y) {
    // x runs inside y, which gives the row order that At counts on.
    for (int x = 0; x < w; ++x) p.pixels.push_back(fn(x, y));
  }
  return p;
}

}  // namespace testbmp
