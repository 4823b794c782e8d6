#include "view/WindowState.h"

#include "view/VantrokView.h"

WindowState WindowState::Load(const settings::Settings& settings) {
  WindowState s;
  s.zoom = settings.GetInt("window.zoom", 0, 0, 3);
  // 0 is the game's own "no size kept" (written for a window never resized
  // by hand); a size below the smallest is none either.
  s.width = settings.GetInt("window.width", 0, 0, kMaxSide);
  s.height = settings.GetInt("window.height", 0, 0, kMaxSide);
  if (s.width < kMinSide || s.height < kMinSide) s.width = s.height = 0;
  s.fullscreen = settings.GetBool("window.fullscreen", false);
  return s;
}

void WindowState::Store(settings::Settings& settings) const {
  settings.SetInt("window.zoom", zoom);
  settings.SetInt("window.width", width);
  settings.SetInt("window.height", height);
  settings.SetBool("window.fullscreen", fullscreen);
}

int WindowState::ZoomOf(int width, int height) {
  for (int zoom = 1; zoom <= 3; ++zoom) {
    // Both sides must match exactly: 1500 x 900 gives 2, 1500 x 901 gives 0.
    if (width == CVantrokView::kPlayWidth * zoom && height == CVantrokView::kPlayHeight * zoom) {
      return zoom;
    }
  }
  return 0;
}
