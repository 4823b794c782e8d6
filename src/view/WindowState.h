// The main window's size and full screen, as kept between runs in the
// settings file: window.zoom (1..3 when the play area was exactly one, two or
// three times the picture, else 0), window.width and window.height (the play
// area's size in window pixels), window.fullscreen.
#pragma once

#include "settings/Settings.h"

struct WindowState {
  static constexpr int kMinSide = 64;
  static constexpr int kMaxSide = 16384;

  int zoom = 0;
  int width = 0;  // 0: the opening size
  int height = 0;
  bool fullscreen = false;

  // Values missing or out of range read as the defaults above.
  static WindowState Load(const settings::Settings& settings);
  void Store(settings::Settings& settings) const;

  // The zoom of a play area of width x height: 1..3 when it is exactly that
  // many times the picture, else 0.
  static int ZoomOf(int width, int height);

  friend bool operator==(const WindowState&, const WindowState&) = default;
};
