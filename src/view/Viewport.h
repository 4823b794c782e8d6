// Where the 750 x 450 picture shows in a window of any size: the largest
// size of the same 5:3 shape that fits, centred, with black bars around it.
// Whole-number enlargements are drawn sharp (nearest pixel), others smooth.
// Pure arithmetic, in the window's device pixels, so the shell only has to
// draw and the mapping of mouse positions back to the picture is testable.
#pragma once

#include <optional>

#include "platform/Geometry.h"

struct Viewport {
  // How close to a whole-number enlargement a fit may be and still be drawn
  // at that whole number, sharp, with slightly wider bars: the opening window
  // (a few pixels wider than the picture) shows it pixel for pixel, and so
  // does a display scale of 2.
  static constexpr double kSnap = 0.06;

  int x = 0;  // the picture's rectangle in the window
  int y = 0;
  int width = 0;
  int height = 0;
  int factor = 0;  // the whole-number enlargement when sharp, 0 when smooth
  double scale = 0;  // window pixels per picture pixel; 0 when nothing shows

  // The picture (pictureWidth x pictureHeight) in a window of
  // windowWidth x windowHeight device pixels. A window with no room shows
  // nothing (scale 0).
  static Viewport Fit(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

  bool Sharp() const { return factor > 0; }
  bool Empty() const { return width <= 0 || height <= 0; }

  // The picture pixel under window point (wx, wy) (device pixels, fractions
  // allowed), or nothing for a point on the bars or outside the window.
  std::optional<CPoint> ToPicture(double wx, double wy) const;

  int pictureWidth = 0;
  int pictureHeight = 0;
};
