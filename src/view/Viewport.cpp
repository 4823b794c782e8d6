/*
 * Fit computes the picture's rectangle in the window, and ToPicture uses that same rounded
 * rectangle to turn window points back into picture pixels.
 */
#include "view/Viewport.h"

#include <algorithm>
#include <cmath>

Viewport Viewport::Fit(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
  Viewport v;
  v.pictureWidth = pictureWidth;
  v.pictureHeight = pictureHeight;
  if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return v;
  const double fit = std::min(static_cast<double>(windowWidth) / pictureWidth,
                              static_cast<double>(windowHeight) / pictureHeight);
  const int whole = static_cast<int>(std::floor(fit));
  // Snapping only rounds down, so the picture still fits: a fit of 1.05 is drawn at 1, while 1.99
  // exceeds 1.06 and stays smooth.
  if (whole >= 1 && fit <= whole * (1.0 + kSnap)) {
    v.factor = whole;
    v.scale = whole;
    v.width = pictureWidth * whole;
    v.height = pictureHeight * whole;
  } else {
    v.scale = fit;
    // The 5:3 shape kept to the pixel: the height follows the width.
    v.width = std::min(windowWidth, static_cast<int>(std::lround(pictureWidth * fit)));
    v.height = std::min(windowHeight, static_cast<int>(std::lround(pictureHeight * fit)));
    if (v.width <= 0 || v.height <= 0) return Viewport{0, 0, 0, 0, 0, 0, pictureWidth, pictureHeight};
    // Rounding may have changed the width, so the scale is taken from it again.
    v.scale = static_cast<double>(v.width) / pictureWidth;
  }
  v.x = (windowWidth - v.width) / 2;
  v.y = (windowHeight - v.height) / 2;
  return v;
}

std::optional<CPoint> Viewport::ToPicture(double wx, double wy) const {
  if (Empty() || !std::isfinite(wx) || !std::isfinite(wy)) return std::nullopt;
  if (wx < x || wy < y || wx >= x + width || wy >= y + height) return std::nullopt;
  // At twice the size, 3.5 window pixels from the left edge give 1.75, so picture pixel 1; the
  // clamp below absorbs floating-point error.
  const int px = static_cast<int>(std::floor((wx - x) * pictureWidth / width));
  const int py = static_cast<int>(std::floor((wy - y) * pictureHeight / height));
  return CPoint(std::clamp(px, 0, pictureWidth - 1), std::clamp(py, 0, pictureHeight - 1));
}
