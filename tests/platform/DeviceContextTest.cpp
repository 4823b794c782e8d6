/*
 * Exercises clipped, overlapping, transparent and stretched copies, object selection, rectangle
 * drawing and region arithmetic on pictures of a few pixels held in memory. The drawing tests
 * build a context with its own bitmap, draw through the context, and then read the bitmap's
 * surface directly to compare exact pixel values. Both kinds of copy share one table of clipping
 * cases, so a new row there is tried by each of them. Region and point tests need no surface and
 * check results and boxes alone.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/Gdi.h"
#include "platform/Region.h"

namespace {

// Only the middle byte is set, so this pixel value and the COLORREF from RGB(0, 255, 0) are the
// same number, although the two types order red and blue differently.
constexpr std::uint32_t kKey = 0x00FF00;

// A memory context holding a w x h picture filled with `fill`.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  Canvas(int w, int h, std::uint32_t fill = 0) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.Attach(Surface::Create(w, h, fill));
    // From here on dc draws into the very pixels that S() exposes, so a test can prepare or
    // inspect them without going through the context.
    dc.SelectObject(&bitmap);
  }
  Surface& S() { return *bitmap.GetSafeHandle(); }
  std::uint32_t At(int x, int y) { return S().At(x, y); }
  int Count(std::uint32_t colour) {
    int n = 0;
    for (int y = 0; y < S().Height(); ++y)
      for (int x = 0; x < S().Width(); ++x) n += At(x, y) == colour;
    return n;
  }
};

// Source with a distinct value per pixel: 0x10000 * (y + 1) + x + 1.
struct Numbered : Canvas {
  // The smallest value is 0x10001, so no pixel is ever 0 or the colour key. A target filled with 0
  // therefore shows exactly which pixels were written, and a transparent copy skips none of them.
  Numbered(int w, int h) : Canvas(w, h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) S().Row(y)[x] = 0x10000u * (y + 1) + x + 1;
    S().Touch();
  }
};

// One copy request and the number of pixels that survive clipping. For the source origin (-2, -3)
// with size 4 x 4, two columns and three rows lie before the source, which leaves 2 x 1 = 2
// pixels, landing at (7, 8) and (8, 8) of the target.
struct BlitCase {
  const char* what;
  int x, y, w, h, sx, sy;
  int expectedPixels;  // destination pixels written
};

// Destination 20 x 10, source 8 x 6.
const BlitCase kBlitCases[] = {
    {"inside", 2, 2, 4, 3, 1, 1, 12},
    {"past left edge of target", -2, 0, 4, 2, 0, 0, 4},
    {"past top edge of target", 0, -1, 3, 3, 0, 0, 6},
    {"past right edge of target", 18, 0, 5, 2, 0, 0, 4},
    {"past bottom edge of target", 0, 9, 2, 4, 0, 0, 2},
    {"source from negative origin", 5, 5, 4, 4, -2, -3, 2},
    {"source past its right and bottom", 0, 0, 20, 10, 6, 4, 4},
    {"frame far beyond the strip", 0, 0, 8, 6, 0, 600, 0},
    {"negative size", 0, 0, -5, 3, 0, 0, 0},
    {"zero size", 0, 0, 0, 0, 0, 0, 0},
    {"wildly out of range", INT_MAX - 1, INT_MIN + 1, INT_MAX, INT_MAX, INT_MIN, INT_MAX, 0},
    {"huge size from origin", 0, 0, INT_MAX, INT_MAX, 0, 0, 48},
};

TEST(BitBlt, ClipsAgainstSourceAndTargetAtEveryEdge) {
  for (const BlitCase& c : kBlitCases) {
    Numbered src(8, 6);
    Canvas dst(20, 10, 0);
    dst.dc.BitBlt(c.x, c.y, c.w, c.h, &src.dc, c.sx, c.sy, SRCCOPY);
    EXPECT_EQ(20 * 10 - dst.Count(0), c.expectedPixels) << c.what;
    // Every written pixel holds the source pixel that maps onto it.
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        const std::uint32_t v = dst.At(x, y);
        if (v == 0) continue;
        // Worked out in 64 bits because the wildly out of range case has offsets near both ends of
        // int, where the same sum would overflow.
        const long long sx = static_cast<long long>(x) - c.x + c.sx;
        const long long sy = static_cast<long long>(y) - c.y + c.sy;
        ASSERT_TRUE(sx >= 0 && sx < 8 && sy >= 0 && sy < 6) << c.what;
        ASSERT_EQ(v, src.At(static_cast<int>(sx), static_cast<int>(sy))) << c.what;
      }
    }
  }
}

TEST(BitBlt, OverlappingCopyWithinOneSurface) {
  Numbered c(6, 6);
  const std::uint32_t original = c.At(1, 1);
  // Source rows 1 to 4 land on rows 2 to 5, so three rows are both read and written. Copying from
  // the top down in place would read rows already overwritten.
  c.dc.BitBlt(1, 2, 4, 4, &c.dc, 1, 1, SRCCOPY);  // shift down by one row
  EXPECT_EQ(c.At(1, 2), original);
  // Row 5 must hold what row 4 held before the copy, 0x50002. A copy that smeared row 1 downwards
  // would leave 0x20002 here.
  EXPECT_EQ(c.At(1, 5), 0x10000u * 5 + 2);
}

// One step of red or blue away from the key is enough to make a pixel visible; there is no
// tolerance.
TEST(TransparentBlt, SkipsExactlyPureGreen) {
  Canvas src(4, 1);
  src.S().Row(0)[0] = kKey;      // see-through
  src.S().Row(0)[1] = 0x01FF00;  // near green: visible
  src.S().Row(0)[2] = 0x00FF01;  // near green: visible
  src.S().Row(0)[3] = 0x123456;
  src.S().Touch();
  Canvas dst(4, 1, 0xABCDEF);
  dst.dc.TransparentBlt(0, 0, 4, 1, &src.dc, 0, 0, 4, 1, RGB(0, 255, 0));
  EXPECT_EQ(dst.At(0, 0), 0xABCDEFu);
  EXPECT_EQ(dst.At(1, 0), 0x01FF00u);
  EXPECT_EQ(dst.At(2, 0), 0x00FF01u);
  EXPECT_EQ(dst.At(3, 0), 0x123456u);
}

TEST(TransparentBlt, ClipsLikeBitBltAndSeesPictureChanges) {
  for (const BlitCase& c : kBlitCases) {
    // Zero and negative sizes are tried with BitBlt only, so this test settles nothing about them
    // for a transparent copy.
    if (c.w <= 0 || c.h <= 0) continue;
    Numbered src(8, 6);
    Canvas dst(20, 10, 0);
    dst.dc.TransparentBlt(c.x, c.y, c.w, c.h, &src.dc, c.sx, c.sy, c.w, c.h, RGB(0, 255, 0));
    EXPECT_EQ(20 * 10 - dst.Count(0), c.expectedPixels) << c.what;
  }
  // The opaque runs are cached per picture; drawing into the picture must
  // show in the next copy.
  Canvas src(3, 1, kKey);
  Canvas dst(3, 1, 0);
  dst.dc.TransparentBlt(0, 0, 3, 1, &src.dc, 0, 0, 3, 1, RGB(0, 255, 0));
  EXPECT_EQ(dst.Count(0), 3);
  CBrush red(RGB(255, 0, 0));
  src.dc.SelectObject(&red);
  // The black outline falls on columns -1 and 3 and rows -1 and 1, all outside the 3 x 1 picture,
  // so only red reaches it. Touch is not called here: drawing through the context must be enough
  // to renew the cached runs.
  src.dc.Rectangle(-1, -1, 4, 2);  // covers the row with the fill
  dst.dc.TransparentBlt(0, 0, 3, 1, &src.dc, 0, 0, 3, 1, RGB(0, 255, 0));
  EXPECT_EQ(dst.Count(0xFF0000), 3);
}

TEST(TransparentBlt, StretchesWhenSizesDiffer) {
  Canvas src(2, 1);
  src.S().Row(0)[0] = 0x111111;
  src.S().Row(0)[1] = kKey;
  src.S().Touch();
  Canvas dst(4, 2, 0);
  // Each source pixel becomes a 2 x 2 block: columns 0 and 1 take the grey one, while columns 2
  // and 3 map to the key and keep the target's 0.
  dst.dc.TransparentBlt(0, 0, 4, 2, &src.dc, 0, 0, 2, 1, RGB(0, 255, 0));
  EXPECT_EQ(dst.At(0, 0), 0x111111u);
  EXPECT_EQ(dst.At(1, 1), 0x111111u);
  EXPECT_EQ(dst.At(2, 0), 0u);
  EXPECT_EQ(dst.At(3, 1), 0u);
}

TEST(SelectObject, AFailedPictureLeavesThePreviousOneSelected) {
  Canvas first(2, 2, 0x222222);
  CDC source;
  source.CreateCompatibleDC(nullptr);
  CBitmap* stock = source.SelectObject(&first.bitmap);
  ASSERT_NE(stock, nullptr);  // the context's own 1 x 1 bitmap

  CBitmap failed;  // a load that found no file
  failed.Attach(LoadImageA(nullptr, "no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  EXPECT_EQ(source.SelectObject(&failed), nullptr);
  // The cast marks the null as a bitmap, since SelectObject takes brushes as well.
  EXPECT_EQ(source.SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);

  Canvas dst(2, 2, 0);
  dst.dc.BitBlt(0, 0, 2, 2, &source, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.Count(0x222222), 4);

  // Selecting back what was returned restores it.
  EXPECT_EQ(source.SelectObject(stock), &first.bitmap);
  EXPECT_EQ(source.GetSurface()->Width(), 1);
}

TEST(Rectangle, FillsWithTheBrushAndOutlinesInBlack) {
  Canvas c(8, 6, 0xFFFFFF);
  CBrush grey(RGB(125, 125, 125));
  CBrush* old = c.dc.SelectObject(&grey);
  c.dc.Rectangle(1, 1, 5, 4);  // right and bottom are outside
  EXPECT_EQ(c.At(1, 1), 0u);
  EXPECT_EQ(c.At(4, 3), 0u);
  EXPECT_EQ(c.At(2, 2), 0x7D7D7Du);
  EXPECT_EQ(c.At(3, 2), 0x7D7D7Du);
  EXPECT_EQ(c.At(5, 2), 0xFFFFFFu);
  EXPECT_EQ(c.At(2, 4), 0xFFFFFFu);
  // The rectangle covers 12 pixels, of which only (2, 2) and (3, 2) are inside the outline.
  EXPECT_EQ(c.Count(0), 10);  // the outline of a 4 x 3 rectangle
  EXPECT_EQ(c.dc.SelectObject(old), &grey);

  Canvas z(8, 6, 0xFFFFFF);
  z.dc.Rectangle(3, 1, 3, 5);  // zero width: nothing
  z.dc.Rectangle(-100, -100, -50, -50);
  z.dc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // covers all, no overflow
  // The last rectangle covers the whole canvas with its outline far outside, so this also requires
  // a new context to start with a white brush.
  EXPECT_EQ(z.Count(0xFFFFFF), 8 * 6);
}

TEST(Rectangle, MatchesItsDefinitionWhereverItIsCut) {
  // Inside [left, right) x [top, bottom): black on the outermost rows and
  // columns, the brush elsewhere; nothing outside. For brushes whose bytes
  // are all equal (grey) and not (red), and rectangles cut by every side.
  const CRect rects[] = {{1, 1, 8, 6},  {-3, 2, 4, 5},  {5, -2, 12, 3}, {-5, -5, 20, 20},
                         {2, 4, 7, 11}, {3, 3, 4, 4},   {3, 1, 5, 6},   {1, 3, 8, 5},
                         {8, 6, 0, 0},  {-1, -1, 0, 7}, {8, 0, 10, 7},  {0, 6, 9, 9}};
  for (COLORREF brushColour : {RGB(125, 125, 125), RGB(255, 0, 0)}) {
    for (const CRect& r : rects) {
      SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << ","
                                      << r.bottom << " brush " << brushColour);
      Canvas c(9, 7, 0x123456);
      CBrush brush(brushColour);
      c.dc.SelectObject(&brush);
      c.dc.Rectangle(r.left, r.top, r.right, r.bottom);
      // Corners may come in either order: {8, 6, 0, 0} is expected to draw the same as {0, 0, 8,
      // 6}.
      const int l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
      const int t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
          std::uint32_t want = 0x123456;
          if (x >= l && x < rt && y >= t && y < b) {
            // Edges belong to the uncut rectangle, so a side beyond the canvas leaves no line at
            // the border. With {-3, 2, 4, 5}, pixel (0, 3) has the brush colour and (3, 3) is
            // black.
            const bool edge = x == l || x == rt - 1 || y == t || y == b - 1;
            want = edge ? 0 : PixelFromColor(brushColour);
          }
          ASSERT_EQ(c.At(x, y), want) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Regions, IntersectionReportsEmptyForTouchingRectangles) {
  struct Case {
    CRect a, b;
    int result;
    CRect box;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, SIMPLEREGION, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, NULLREGION, {}},  // shares an edge only
      {{0, 0, 10, 10}, {0, 10, 10, 20}, NULLREGION, {}},
      {{0, 0, 10, 10}, {9, 9, 10, 10}, SIMPLEREGION, {9, 9, 10, 10}},
      {{0, 0, 0, 10}, {0, 0, 10, 10}, NULLREGION, {}},  // empty operand
  };
  for (const Case& c : cases) {
    CRgn a, b, r;
    a.CreateRectRgnIndirect(c.a);
    b.CreateRectRgnIndirect(c.b);
    r.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(r.CombineRgn(&a, &b, RGN_AND), c.result);
    CRect box;
    r.GetRgnBox(&box);
    EXPECT_EQ(box, c.box);
  }
  CRgn a, r;
  a.CreateRectRgn(0, 0, 1, 1);
  // A null operand is an error, which callers can tell apart from NULLREGION, the answer for valid
  // regions that do not overlap.
  EXPECT_EQ(r.CombineRgn(&a, nullptr, RGN_AND), RGN_ERROR);
}

TEST(Geometry, PointInRectExcludesRightAndBottom) {
  const CRect r(300, 100, 500, 150);
  EXPECT_TRUE(r.PtInRect({300, 100}));
  EXPECT_TRUE(r.PtInRect({499, 149}));
  EXPECT_FALSE(r.PtInRect({500, 120}));
  EXPECT_FALSE(r.PtInRect({450, 150}));
  EXPECT_FALSE(r.PtInRect({299, 120}));
}

}  // namespace
