/*
 * Checks how strips hold their pictures and how the stage and overlays copy them to the back
 * buffer. The stage tests paint a picture whose pixels encode their own position, draw it through
 * the pair of device contexts in Buffers, and decode what arrived to learn which part was copied.
 * Drawing also changes state: it limits the stored scroll offset and moves the frame on, so the
 * number and order of draw calls matter to the results.
 */
#include <gtest/gtest.h>

#include "graphics/MyBackground.h"
#include "graphics/MyBitmap.h"
#include "support/BmpWriter.h"
#include "support/DrawBuffers.h"
#include "support/TempDir.h"

namespace {

using Buffers = testdraw::DrawBuffers;

TEST(Strip, CopiesShareThePictureAndOutliveTheOriginal) {
  testdir::ScratchDir dir;
  testbmp::Write("s.bmp", testbmp::Make(4, 6, [](int, int y) { return y < 3 ? 0xAA0000u : 0x00AA00u; }));
  CMyBitmap copy;
  {
    // The inner scope destroys the original before the copy is examined, so the pixels read
    // afterwards can only survive through shared ownership.
    CMyBitmap strip;
    strip.Load("s.bmp", "站立L", 4, 3, 2);
    copy = strip;
    EXPECT_EQ(copy.GetBitmap(), strip.GetBitmap());
  }
  EXPECT_EQ(copy.GetName(), "站立L");
  ASSERT_NE(copy.GetBitmap(), nullptr);
  ASSERT_TRUE(copy.GetBitmap()->HasPicture());
  // The file stacks two frames of 4 x 3, so row 5 is the last row of the second frame and has its
  // colour.
  EXPECT_EQ(copy.GetBitmap()->GetSafeHandle()->At(0, 5), 0x00AA00u);
}

TEST(Strip, AMissingFileKeepsNameAndGeometry) {
  testdir::ScratchDir dir;
  CMyBitmap strip;
  strip.Load("images\\Velmora\\攻击2L.bmp", "攻击2L", 126, 68, 34);
  EXPECT_EQ(strip.GetName(), "攻击2L");
  EXPECT_EQ(strip.GetWidth(), 126);
  EXPECT_EQ(strip.GetHeight(), 68);
  EXPECT_EQ(strip.GetFrameCount(), 34);
  // A failed load still leaves a bitmap object, just one without a picture, so a non-null pointer
  // does not prove there are pixels to draw.
  ASSERT_NE(strip.GetBitmap(), nullptr);
  EXPECT_FALSE(strip.GetBitmap()->HasPicture());
}

// A stage picture: 750 wide, 3 scenes of 2000 rows. Pixel value encodes its
// column and row so the copied band tells where it came from.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto surface = Surface::Create(750, 6000);
    // The column takes the low 10 bits and the row the 13 above them, enough for 1023 and 8191.
    // Bit 23 keeps even the pixel at row 0, column 0 from being black, which lets tests tell
    // copied pixels from cleared ones.
    for (int y = 0; y < 6000; ++y)
      for (int x = 0; x < 750; ++x) surface->Row(y)[x] = (static_cast<std::uint32_t>(y) << 10) | x | 1u << 23;
    // Not from a file: attach straight to the strip's bitmap.
    stage.Init("none.bmp", "背景", 750, 250, 8, 550, 250, 1, 100, 100);
    stage.GetBitmap()->Attach(surface);
  }
  static int Column(std::uint32_t v) { return v & 0x3FF; }
  static int Row(std::uint32_t v) { return (v >> 10) & 0x1FFF; }

  CMyBackground stage;
  Buffers b;
};

// The band starts at picture column offset + 100, with the offset held between -100 and 100.
// Setting 150 is cut to 100 and starts at column 200, so the 550 wide band ends at 749, the
// picture's last column.
TEST_F(StageTest, ScrollOffsetIsLimitedAndStored) {
  struct Case { int set, column, stored; } cases[] = {
      {0, 100, 0}, {150, 200, 100}, {-130, 0, -100}, {100, 200, 100}, {-100, 0, -100}, {37, 137, 37}};
  for (const Case& c : cases) {
    stage.SetScrollX(c.set);
    EXPECT_EQ(stage.GetScrollX(), c.set);  // stored as given until drawn
    stage.DrawScrolling(&b.memDC, &b.bmpDC);
    EXPECT_EQ(Column(b.At(100, 100)), c.column) << c.set;
    EXPECT_EQ(Column(b.At(649, 100)), c.column + 549) << c.set;
    EXPECT_EQ(stage.GetScrollX(), c.stored);
  }
}

// A scene is 8 frames of 250 rows, so scene 2 on frame 7 starts at row 2 * 2000 + 7 * 250 = 5750.
// With a delay of 1 each draw moves one frame on, so seven draws show frames 0 to 6 and the eighth
// shows frame 7.
TEST_F(StageTest, SceneAndFrameChooseTheRows) {
  stage.SetScene(2);
  for (int i = 0; i < 7; ++i) stage.DrawScrolling(&b.memDC, &b.bmpDC);
  EXPECT_EQ(stage.GetFrame(), 7);
  stage.DrawScrolling(&b.memDC, &b.bmpDC);
  EXPECT_EQ(Row(b.At(100, 100)), 5750);
  EXPECT_EQ(Row(b.At(100, 349)), 5999);
  EXPECT_EQ(stage.GetFrame(), 0);  // wrapped after the eighth frame
  stage.SetScene(0);
  stage.DrawScrolling(&b.memDC, &b.bmpDC);
  EXPECT_EQ(Row(b.At(100, 100)), 0);
}

TEST_F(StageTest, PaintsExactlyWhatClearingAllThenCopyingTheBandWould) {
  // The back buffer is cleared only where the band does not land: for any
  // placement, scroll and picture the result is the same as clearing it all
  // and copying over it.
  struct Case {
    const char* what;
    int x, y, width, height, scroll, pictureWidth;
  };
  const Case cases[] = {
      {"the game's stage", 0, 0, 750, 450, 0, 950},
      {"scrolled to the left limit", 0, 0, 750, 450, -100, 950},
      {"scrolled past the picture's right edge", 0, 0, 750, 450, 100, 800},
      {"inside the buffer", 100, 100, 550, 250, 37, 750},
      {"hanging off the top left", -40, -30, 300, 200, 0, 750},
      {"hanging off the bottom right", 600, 400, 300, 200, 0, 750},
      {"wider than the buffer", -10, 20, 800, 100, -100, 950},
      {"entirely outside", 800, 0, 100, 100, 0, 750},
      {"narrower picture than the band", 0, 0, 750, 450, 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto surface = Surface::Create(c.pictureWidth, 6000);
    for (int y = 0; y < 6000; ++y)
      for (int x = 0; x < c.pictureWidth; ++x) surface->Row(y)[x] = (static_cast<std::uint32_t>(y) << 10) | x | 1u << 23;
    CMyBackground s;
    s.Init("none.bmp", "背景", c.pictureWidth, 250, 8, c.width, c.height, 1, c.x, c.y);
    s.GetBitmap()->Attach(surface);
    s.SetScrollX(c.scroll);
    // White is a colour neither the clearing nor the picture produces, so a pixel the draw failed
    // to touch shows up as a difference.
    b.Fill(0xFFFFFF);
    s.DrawScrolling(&b.memDC, &b.bmpDC);

    Buffers want;
    want.Fill(0xFFFFFF);
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    want.memDC.SelectObject(&black);
    want.memDC.Rectangle(0, 0, 750, 450);
    CBitmap* picture = s.GetBitmap();
    want.bmpDC.SelectObject(picture);
    // The offset is read after DrawScrolling has limited it, and source row 0 fits a first draw of
    // scene 0. In the narrowest case the copy starts at column 100 of a 120 wide picture, so just
    // 20 columns have pixels behind them.
    want.memDC.BitBlt(c.x, c.y, c.width, c.height, &want.bmpDC, s.GetScrollX() + CMyBackground::kScrollLimit,
                      0, SRCCOPY);
    // Differences are counted so that a failure prints one number rather than up to 337,500
    // messages.
    int differ = 0;
    for (int y = 0; y < 450; ++y)
      for (int x = 0; x < 750; ++x) differ += b.At(x, y) != want.At(x, y);
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(StageTest, EverythingOutsideTheBandIsBlack) {
  b.Fill(0xFFFFFF);
  stage.DrawScrolling(&b.memDC, &b.bmpDC);
  int nonBlackOutside = 0;
  int blackInside = 0;
  for (int y = 0; y < 450; ++y) {
    for (int x = 0; x < 750; ++x) {
      const bool inside = x >= 100 && x < 650 && y >= 100 && y < 350;
      if (inside) blackInside += b.At(x, y) == 0;
      else nonBlackOutside += b.At(x, y) != 0;
    }
  }
  EXPECT_EQ(nonBlackOutside, 0);
  EXPECT_EQ(blackInside, 0);
}

TEST(Overlay, DelayDrawsOnEveryNthCallOnly) {
  testdir::ScratchDir dir;
  testbmp::Write("o.bmp", testbmp::Make(2, 4, [](int x, int y) {
    return x == 0 ? 0x00FF00u : (y < 2 ? 0x0000AAu : 0x0000BBu);
  }));
  Buffers b;
  CMyBackground overlay;
  overlay.Init("o.bmp", "o", 2, 2, 2, 0, 0, 3, 10, 20);
  for (int call = 1; call <= 6; ++call) {
    // Refilling before each call keeps the result of an earlier draw from passing as a new one.
    // With a delay of 3, calls 3 and 6 draw.
    b.Fill(0x123456);
    overlay.DrawOverlay(&b.memDC, &b.bmpDC);
    const bool drew = call % 3 == 0;
    EXPECT_EQ(b.At(11, 20) != 0x123456u, drew) << call;
    EXPECT_EQ(b.At(10, 20), 0x123456u) << "pure green stays see-through";
  }
  // Frames 0 then 1 were drawn, so the next draw is frame 0 again.
  EXPECT_EQ(overlay.GetFrame(), 0);

  CMyBackground once;
  once.Init("o.bmp", "o", 2, 4, 1, 0, 0, 0, 0, 0);  // delay 0 acts as 1
  EXPECT_EQ(once.GetDelay(), 1);
  for (int i = 0; i < 3; ++i) {
    once.DrawOverlay(&b.memDC, &b.bmpDC);
    EXPECT_EQ(once.GetFrame(), 0);
  }
}

TEST(Overlay, MissingPictureDrawsWhatTheSourceHeld) {
  testdir::ScratchDir dir;
  testbmp::Write("held.bmp", testbmp::Make(4, 4, [](int, int) { return 0x445566u; }));
  Buffers b;
  CMyBitmap held;
  held.Load("held.bmp", "held", 4, 4, 1);
  // Selecting a bitmap without a picture leaves the earlier selection in place, so the overlay
  // copies from this one. Its colour at the far corner of the 4 x 4 frame shows that the draw
  // still took place.
  b.bmpDC.SelectObject(held.GetBitmap());
  CMyBackground missing;
  missing.Init("gone.bmp", "gone", 4, 4, 1, 0, 0, 1, 0, 0);
  missing.DrawOverlay(&b.memDC, &b.bmpDC);
  EXPECT_EQ(b.At(3, 3), 0x445566u);
}

}  // namespace
