// Points, sizes and rectangles in integer pixels. A rectangle covers
// left <= x < right and top <= y < bottom: rectangles that only touch do not
// overlap.
#pragma once

#include <algorithm>

#include "platform/WinTypes.h"

struct CPoint {
  int x = 0;
  int y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int x_, int y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
  int cx = 0;
  int cy = 0;
  constexpr CSize() = default;
  constexpr CSize(int w, int h) : cx(w), cy(h) {}
  friend constexpr bool operator==(const CSize&, const CSize&) = default;
};

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr BOOL PtInRect(CPoint p) const {
    return (p.x >= left && p.x < right && p.y >= top && p.y < bottom) ? TRUE : FALSE;
  }
  // Intersection; an empty result is the all-zero rectangle.
  constexpr CRect Intersect(const CRect& o) const {
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom));
    return r.IsRectEmpty() ? CRect() : r;
  }
  constexpr CRect Offset(int dx, int dy) const {
    return CRect(left + dx, top + dy, right + dx, bottom + dy);
  }
  friend constexpr bool operator==(const CRect&, const CRect&) = default;
};
