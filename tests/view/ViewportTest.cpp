#include "view/Viewport.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
  int windowWidth, windowHeight;
  int x, y, width, height;
  int factor;  // 0: smooth
};

TEST(Viewport, LargestFiveByThreeFitCentredSharpAtWholeNumbers) {
  const FitCase cases[] = {
      {750, 450, 0, 0, 750, 450, 1},
      {770, 485, 10, 17, 750, 450, 1},      // the opening window: pixel for pixel
      {1500, 900, 0, 0, 1500, 900, 2},
      {1540, 970, 20, 35, 1500, 900, 2},    // the opening window at display scale 2
      {2250, 1350, 0, 0, 2250, 1350, 3},
      {2250, 1800, 0, 225, 2250, 1350, 3},  // bars above and below
      {3000, 1350, 375, 0, 2250, 1350, 3},  // bars left and right
      {1920, 1080, 60, 0, 1800, 1080, 0},   // full screen: 2.4 times, smooth
      {1000, 1000, 0, 200, 1000, 600, 0},
      {375, 225, 0, 0, 375, 225, 0},        // smaller than the picture: smooth
      {749, 450, 0, 0, 749, 449, 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight);
    const Viewport v = Viewport::Fit(c.windowWidth, c.windowHeight, 750, 450);
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.factor, c.factor);
    EXPECT_EQ(v.Sharp(), c.factor > 0);
    // Inside the window, centred to the pixel.
    EXPECT_LE(v.x + v.width, c.windowWidth);
    EXPECT_LE(v.y + v.height, c.windowHeight);
    EXPECT_LE(std::abs((c.windowWidth - v.width) - 2 * v.x), 1);
    EXPECT_LE(std::abs((c.windowHeight - v.height) - 2 * v.y), 1);
  }
}

TEST(Viewport, WindowsWithNoRoomShowNothing) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 450}, {750, 0}, {-5, 300}, {1, 1}}) {
    const Viewport v = Viewport::Fit(w, h, 750, 450);
    EXPECT_LE(v.width, std::max(w, 0));
    EXPECT_LE(v.height, std::max(h, 0));
    if (v.Empty()) {
      EXPECT_FALSE(v.ToPicture(0, 0));
    }
  }
  EXPECT_TRUE(Viewport::Fit(0, 0, 750, 450).Empty());
}

struct MapCase {
  int windowWidth, windowHeight;
  double wx, wy;
  bool inside;
  int px, py;
};

TEST(Viewport, WindowPointsMapBackToThePlayAreaAndBarsToNothing) {
  const MapCase cases[] = {
      // Opening window: bars of 10 px left and right, 17 above and below.
      {770, 485, 10, 17, true, 0, 0},
      {770, 485, 759.5, 466.5, true, 749, 449},
      {770, 485, 9.9, 200, false, 0, 0},    // left bar
      {770, 485, 760, 200, false, 0, 0},    // right bar
      {770, 485, 400, 16.5, false, 0, 0},   // top bar
      {770, 485, 400, 467, false, 0, 0},    // bottom bar
      {770, 485, 410.5, 217.5, true, 400, 200},
      // x2: every picture pixel is 2 x 2 window pixels.
      {1500, 900, 801.9, 401, true, 400, 200},
      {1500, 900, 1499.5, 899.5, true, 749, 449},
      // x3 with bars above and below.
      {2250, 1800, 1200.5, 225 + 600.5, true, 400, 200},
      {2250, 1800, 1200, 224, false, 0, 0},
      {2250, 1800, 1200, 1575, false, 0, 0},
      // Full screen 1920 x 1080: 2.4 times, bars of 60 left and right.
      {1920, 1080, 60 + 400 * 2.4 + 1, 200 * 2.4 + 1, true, 400, 200},
      {1920, 1080, 59, 540, false, 0, 0},
      {1920, 1080, 1860, 540, false, 0, 0},
      {1920, 1080, -1, -1, false, 0, 0},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " at " << c.wx
                                    << "," << c.wy);
    const auto p = Viewport::Fit(c.windowWidth, c.windowHeight, 750, 450).ToPicture(c.wx, c.wy);
    ASSERT_EQ(p.has_value(), c.inside);
    if (p) {
      EXPECT_EQ(p->x, c.px);
      EXPECT_EQ(p->y, c.py);
    }
  }
}

TEST(Viewport, EveryPictureColumnIsReachedAtAnySize) {
  // Sweeping the window across the picture meets every column once, in order.
  for (int w : {770, 1100, 1500, 1920, 2250}) {
    const Viewport v = Viewport::Fit(w, 2000, 750, 450);
    int expected = 0;
    for (int x = v.x; x < v.x + v.width; ++x) {
      const auto p = v.ToPicture(x + 0.5, v.y + 0.5);
      ASSERT_TRUE(p);
      ASSERT_TRUE(p->x == expected || p->x == expected + 1) << "window " << w << " x " << x;
      expected = p->x;
    }
    EXPECT_EQ(expected, 749) << "window " << w;
  }
}

}  // namespace
