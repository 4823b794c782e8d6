/*
 * Draws pixel blocks, rectangles and text into 32-bit surfaces that bitmaps and contexts share by
 * reference count. A context gets its target from a selected bitmap or from AttachTarget, and
 * borrows the selected brush and font by plain pointer, so these must outlive their selection. The
 * drawing calls check their arguments and pass a lambda to Write, which takes the lock if there is
 * one, runs the lambda on the target and afterwards announces a change. The lambda's result says
 * whether to announce; a draw clipped away entirely can therefore succeed without any notice.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/ImageFile.h"

namespace {

constexpr std::uint32_t kBlack = 0;

// A copy of a w x h block from (sx, sy) of the source to (dx, dy) of the
// destination, cut down to what lies inside both surfaces. Works in 64 bits
// so that no sum of wild coordinates overflows.
struct Clipped {
  int dx, dy, sx, sy, w, h;
  // Set when nothing is left to copy; the other fields are then zero.
  bool empty;
};

Clipped ClipCopy(std::int64_t dx, std::int64_t dy, std::int64_t sx, std::int64_t sy,
                 std::int64_t w, std::int64_t h, const Surface& dst, const Surface& src) {
  Clipped none{0, 0, 0, 0, 0, 0, true};
  if (w <= 0 || h <= 0) return none;
  // Both origins move by the larger overhang, so source and destination pixels stay paired. With
  // dx = -3, sx = 2 and w = 10 the shift is 3, giving dx = 0, sx = 5, w = 7.
  const std::int64_t shiftX = std::max<std::int64_t>({0, -dx, -sx});
  const std::int64_t shiftY = std::max<std::int64_t>({0, -dy, -sy});
  dx += shiftX, sx += shiftX, w -= shiftX;
  dy += shiftY, sy += shiftY, h -= shiftY;
  // Needs the shifted origins, which are no longer negative. A start beyond the right or bottom
  // edge gives a size of zero or less, hence the second test below.
  w = std::min<std::int64_t>({w, dst.Width() - dx, src.Width() - sx});
  h = std::min<std::int64_t>({h, dst.Height() - dy, src.Height() - sy});
  if (w <= 0 || h <= 0) return none;
  return Clipped{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(sx),
                 static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h), false};
}

// Copies n pixels (none when n <= 0) between different surfaces. Short runs
// are the common case, where an inline loop beats a library call.
inline void CopyPixels(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, int n) {
  // A negative n must not reach the cast to size_t, where it would become huge; it fails this test
  // and the loop then runs zero times.
  if (n >= 32) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    return;
  }
  for (int k = 0; k < n; ++k) dst[k] = src[k];
}

// Sets n pixels to `value`: a plain memset when its four bytes are equal
// (black, white, greys), else a loop the compiler vectorises.
inline void FillPixels(std::uint32_t* dst, std::uint32_t value, int n) {
  if (n <= 0) return;
  const std::uint8_t byte = value & 0xFF;
  // The top byte counts too: 0x00FFFFFF has the low byte 0xFF, which repeats to 0xFFFFFFFF, so
  // that value takes the loop.
  if (value == byte * 0x01010101u) {
    std::memset(dst, byte, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    return;
  }
  std::fill(dst, dst + n, value);
}

}  // namespace

HBITMAP LoadImageA(void* /*module*/, LPCTSTR path, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !path) return nullptr;
  return LoadBitmapFile(path, cx, cy);
}

// Refuses to replace a picture already held: the caller must Detach or DeleteObject first.
BOOL CBitmap::Attach(HBITMAP bitmap) {
  if (!bitmap || m_surface) return FALSE;
  m_surface = std::move(bitmap);
  return TRUE;
}

HBITMAP CBitmap::Detach() { return std::exchange(m_surface, nullptr); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* /*dc*/, int width, int height) {
  if (m_surface) return FALSE;
  m_surface = Surface::Create(width, height, kBlack);
  return m_surface ? TRUE : FALSE;
}

// Gives up this object's reference only. A context that has the bitmap selected holds its own and
// goes on drawing into the same surface.
BOOL CBitmap::DeleteObject() {
  const BOOL was = m_surface ? TRUE : FALSE;
  m_surface.reset();
  return was;
}

// Only records the description, which TextOut reads when it draws; the parameters commented out
// have no effect.
BOOL CFont::CreateFont(int height, int width, int /*escapement*/, int /*orientation*/,
                       int weight, BYTE italic, BYTE underline, BYTE strikeOut,
                       BYTE /*charSet*/, BYTE /*outPrecision*/, BYTE /*clipPrecision*/,
                       BYTE /*quality*/, BYTE /*pitchAndFamily*/, LPCTSTR faceName) {
  m_spec.height = height;
  m_spec.width = width;
  m_spec.weight = weight;
  m_spec.italic = italic != 0;
  m_spec.underline = underline != 0;
  m_spec.strikeOut = strikeOut != 0;
  m_spec.face = faceName ? faceName : "";
  m_created = true;
  return TRUE;
}

// Brush and font are never null from here on, because SelectObject refuses null; Rectangle and
// TextOut rely on that and don't check. There is no target yet, so drawing fails until one is
// given.
CDC::CDC() {
  m_stockBrush.CreateSolidBrush(RGB(255, 255, 255));
  m_stockFont.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                         "sans-serif");
  m_brush = &m_stockBrush;
  m_font = &m_stockFont;
}

BOOL CDC::CreateCompatibleDC(CDC* /*reference*/) {
  // On a second call the stock bitmap still has its picture, and CreateCompatibleBitmap would
  // refuse to make a new one.
  m_stockBitmap.DeleteObject();
  m_stockBitmap.CreateCompatibleBitmap(this, 1, 1);
  m_selectedBitmap = &m_stockBitmap;
  m_target = m_stockBitmap.GetSafeHandle();
  m_lock = nullptr;
  m_changed = nullptr;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  m_target.reset();
  m_selectedBitmap = nullptr;
  m_lock = nullptr;
  m_changed = nullptr;
  return TRUE;
}

// `lock` is borrowed and must outlive its use here; null means writes take no lock.
void CDC::AttachTarget(std::shared_ptr<Surface> target, std::mutex* lock,
                       std::function<void()> changed) {
  m_target = std::move(target);
  m_selectedBitmap = nullptr;
  m_lock = lock;
  m_changed = std::move(changed);
}

// The surface is taken at this moment, so giving `bitmap` another picture later doesn't redirect
// the context until it is selected again. Null is also returned on success when no bitmap was
// selected before, as after AttachTarget.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap || !bitmap->HasPicture()) return nullptr;
  CBitmap* previous = m_selectedBitmap;
  m_selectedBitmap = bitmap;
  m_target = bitmap->GetSafeHandle();
  return previous;
}

// The colour is read when Rectangle draws, so changing a selected brush affects the next
// rectangle.
CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  return std::exchange(m_brush, brush);
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font) return nullptr;
  return std::exchange(m_font, font);
}

template <typename Fn>
BOOL CDC::Write(Fn&& fn) {
  if (!m_target) return FALSE;
  bool wrote = false;
  {
    std::unique_lock<std::mutex> guard;
    if (m_lock) guard = std::unique_lock<std::mutex>(*m_lock);
    wrote = fn(*m_target);
    if (wrote) m_target->Touch();
  }
  // Runs after the guard is gone, so a callback that locks the same mutex does not deadlock.
  if (wrote && m_changed) m_changed();
  return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                 DWORD rop) {
  if (!source || !source->m_target || rop != SRCCOPY) return FALSE;
  const std::shared_ptr<Surface> src = source->m_target;
  return Write([&](Surface& dst) {
    const Clipped c = ClipCopy(x, y, xSrc, ySrc, width, height, dst, *src);
    if (c.empty) return false;
    const bool sameSurface = &dst == src.get();
    // Moving rows 0..4 down to 2..6 from the top would overwrite row 2 before it was read, so the
    // last row goes first. Overlap within one row is left to memmove.
    const bool bottomUp = sameSurface && c.dy > c.sy;
    for (int i = 0; i < c.h; ++i) {
      const int row = bottomUp ? c.h - 1 - i : i;
      std::memmove(dst.Row(c.dy + row) + c.dx, src->Row(c.sy + row) + c.sx,
                   static_cast<std::size_t>(c.w) * sizeof(std::uint32_t));
    }
    return true;
  });
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int destWidth, int destHeight, CDC* source,
                         int xSrc, int ySrc, int srcWidth, int srcHeight, UINT transparent) {
  if (!source || !source->m_target) return FALSE;
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
  const std::shared_ptr<Surface> src = source->m_target;
  const std::uint32_t key = PixelFromColor(transparent);

  // Equal sizes can copy whole opaque runs; other sizes must test pixel by pixel.
  if (destWidth == srcWidth && destHeight == srcHeight) {
    return Write([&](Surface& dst) {
      const Clipped c = ClipCopy(xDest, yDest, xSrc, ySrc, destWidth, destHeight, dst, *src);
      if (c.empty) return false;
      // Copy the runs of opaque pixels of each source row, as cut by the clip.
      const auto runs = src->Runs(key);
      // The runs of row sy are spans[rowStart[sy]] up to, not including, spans[rowStart[sy + 1]].
      const std::uint32_t* rowStart = runs->rowStart.data();
      const Surface::Span* spans = runs->spans.data();
      // Lets one source x index both rows: copying from x = 10 to x = 4 gives -6, and dstRow + 10
      // is then destination pixel 4.
      const int xShift = c.dx - c.sx;
      const bool sameSurface = &dst == src.get();
      const int clipBegin = c.sx;
      const int clipEnd = c.sx + c.w;
      for (int i = 0; i < c.h; ++i) {
        const int sy = c.sy + i;
        const std::uint32_t* srcRow = src->Row(sy);
        std::uint32_t* dstRow = dst.Row(c.dy + i) + xShift;
        for (std::uint32_t s = rowStart[sy], end = rowStart[sy + 1]; s < end; ++s) {
          // A run 5..20 under a clip 8..12 is cut to 8..12. A run 20..30 gives begin 20 and stop
          // 12, a negative length that copies nothing.
          const int begin = std::max(spans[s].begin, clipBegin);
          const int stop = std::min(spans[s].end, clipEnd);
          // CopyPixels promises the compiler that its blocks don't overlap, which can't be
          // promised within one surface.
          if (sameSurface) {
            if (stop > begin) std::memmove(dstRow + begin, srcRow + begin, (stop - begin) * 4u);
          } else {
            CopyPixels(dstRow + begin, srcRow + begin, stop - begin);
          }
        }
      }
      return true;
    });
  }

  // Stretched copy, nearest pixel: each destination pixel samples the source
  // pixel it maps onto; source pixels outside the source surface are skipped.
  return Write([&](Surface& dst) {
    const CRect target = CRect(0, 0, dst.Width(), dst.Height());
    const std::int64_t x0 = std::max<std::int64_t>(xDest, target.left);
    const std::int64_t y0 = std::max<std::int64_t>(yDest, target.top);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{xDest} + destWidth, target.right);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{yDest} + destHeight, target.bottom);
    bool wrote = false;
    for (std::int64_t y = y0; y < y1; ++y) {
      // Multiplying before dividing keeps the fraction: 3 source rows over 6 destination rows give
      // 0, 0, 1, 1, 2, 2. y starts no lower than yDest, so the quotient is never negative.
      const std::int64_t sy = ySrc + ((y - yDest) * srcHeight) / destHeight;
      if (sy < 0 || sy >= src->Height()) continue;
      const std::uint32_t* srcRow = src->Row(static_cast<int>(sy));
      std::uint32_t* dstRow = dst.Row(static_cast<int>(y));
      for (std::int64_t x = x0; x < x1; ++x) {
        const std::int64_t sx = xSrc + ((x - xDest) * srcWidth) / destWidth;
        if (sx < 0 || sx >= src->Width()) continue;
        const std::uint32_t p = srcRow[sx];
        // Only a pixel really stored counts as a write, so a source wholly of the key colour
        // causes no notice here.
        if (p != key) {
          dstRow[x] = p;
          wrote = true;
        }
      }
    }
    return wrote;
  });
}

// Right and bottom are exclusive: (2, 3, 6, 8) covers columns 2..5 and rows 3..7. Corners may come
// in either order.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (std::int64_t{right} - left < 1 || std::int64_t{bottom} - top < 1) return TRUE;  // nothing to draw
  const std::uint32_t fill = PixelFromColor(m_brush->GetColor());
  return Write([&](Surface& dst) {
    const CRect area = CRect(left, top, right, bottom).Intersect(dst.Bounds());
    if (area.IsRectEmpty()) return false;
    // Whole rows at a time: the outline rows, then each inner row filled
    // and its two outline pixels set, where they lie inside the surface.
    const bool leftEdgeShows = left >= area.left;
    const bool rightEdgeShows = right <= area.right;
    for (int y = area.top; y < area.bottom; ++y) {
      std::uint32_t* row = dst.Row(y);
      // Compares with the uncut top and bottom, so a rectangle running off the surface gets no
      // outline along the cut.
      if (y == top || y == bottom - 1) {
        FillPixels(row + area.left, kBlack, area.right - area.left);
        continue;
      }
      FillPixels(row + area.left, fill, area.right - area.left);
      if (leftEdgeShows) row[left] = kBlack;
      if (rightEdgeShows) row[right - 1] = kBlack;
    }
    return true;
  });
}

int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color); }

BOOL CDC::TextOut(int x, int y, const CString& text) {
  const FontSpec& font = m_font->Spec();
  const std::uint32_t color = PixelFromColor(m_textColor);
  const std::uint32_t background = PixelFromColor(m_bkColor);
  const bool opaque = m_bkMode == OPAQUE;
  return Write([&](Surface& dst) {
    if (opaque) {
      const CSize size = MeasureText(text.str(), font);
      // Pins a box edge that would overflow int: x = 2147483600 plus a width of 100 becomes
      // INT_MAX.
      const auto limit = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
      };
      const CRect box = CRect(x, y, limit(std::int64_t{x} + size.cx), limit(std::int64_t{y} + size.cy))
                            .Intersect(dst.Bounds());
      // The background goes first, or it would cover the letters.
      for (int row = box.top; row < box.bottom; ++row) {
        std::fill(dst.Row(row) + box.left, dst.Row(row) + box.right, background);
      }
    }
    DrawText(dst, x, y, text.str(), font, color, dst.Bounds());
    return true;
  });
}

// The selected font is not consulted: the shapes are fixed in the mask, so another font needs
// another mask.
BOOL CDC::TextOut(int x, int y, const TextMask& mask) {
  const std::uint32_t color = PixelFromColor(m_textColor);
  return Write([&](Surface& dst) {
    DrawTextMask(dst, x, y, mask, color, dst.Bounds());
    return true;
  });
}

COLORREF CDC::GetPixel(int x, int y) const {
  // The failure value can't be mistaken for white, which is 0x00FFFFFF as a COLORREF.
  if (!m_target || !m_target->Bounds().PtInRect(CPoint(x, y))) return 0xFFFFFFFF;
  return ColorFromPixel(m_target->At(x, y));
}
